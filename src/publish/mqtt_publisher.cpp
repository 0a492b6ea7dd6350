#include "mqtt_publisher.h"

#include "ha_discovery.h"
#include "mosquitto_library.h"
#include "mqtt_password.h"
#include "publish_queue.h"

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <poll.h>
#include <stdexcept>
#include <sys/eventfd.h>
#include <unistd.h>
#include <vector>

namespace kv512 {
namespace {

using TClock = std::chrono::steady_clock;

constexpr std::string_view Online = "online";
constexpr std::string_view Offline = "offline";
constexpr auto FirstBackoff = std::chrono::milliseconds(250);
constexpr auto LongestBackoff = std::chrono::milliseconds(5000);
constexpr int LoopTimeoutMs = 1000;

std::string Seconds(TClock::duration d)
{
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.1f s", std::chrono::duration<double>(d).count());
    return buf;
}

// The part of an OpenSSL error line that says what went wrong:
// "OpenSSL Error[0]: error:0A000086:SSL routines::certificate verify failed".
std::string OpenSslReason(std::string_view line)
{
    const std::size_t colon = line.rfind(':');
    std::string_view reason = colon == std::string_view::npos ? line : line.substr(colon + 1);
    while (!reason.empty() && reason.front() == ' ')
        reason.remove_prefix(1);
    return std::string(reason.empty() ? line : reason);
}

// Why a TLS handshake failed. A peer that is no TLS server (a plain MQTT
// port) closes the connection at the client's greeting or answers it with
// something else: that is said, rather than blamed on a certificate.
bool SpeaksNoTls(const std::string& tlsError)
{
    return tlsError.find("unexpected eof") != std::string::npos
        || tlsError.find("wrong version number") != std::string::npos
        || tlsError.find("packet length too long") != std::string::npos;
}

std::string DescribeTlsFailure(const std::string& tlsError, const char* libraryReason)
{
    if (SpeaksNoTls(tlsError))
        return "the other side does not speak TLS (" + tlsError
             + "): is the port that of a plain MQTT listener? mqtts:// uses port 8883 unless told otherwise";
    return (tlsError.empty() ? std::string(libraryReason) : tlsError)
         + " (the server's certificate must be signed by a trusted CA and name the host of the URL)";
}

}  // namespace

struct TMqttPublisher::TState {
    TState(const TMosquittoLibrary& library, TMqttOptions options, TMqttReportSink report)
        : Mosq(library),
          Options(std::move(options)),
          Report(std::move(report)),
          Queue(Options.QueueCapacity),
          ReadingTopic(Options.Target.Prefix + "/reading"),
          StatusTopic(Options.Target.Prefix + "/status"),
          Broker(DescribeBroker(Options.Target))
    {
        WakeFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        if (WakeFd < 0)
            throw std::runtime_error(std::string("cannot make an eventfd: ") + std::strerror(errno));
    }
    ~TState()
    {
        WipeSecret(Options.Password);
        ::close(WakeFd);
    }

    const TMosquittoLibrary& Mosq;
    TMqttOptions Options;
    TMqttReportSink Report;

    mutable std::mutex Mutex;  // guards everything below but the log's part
    std::condition_variable Changed;
    TPublishQueue Queue;
    const std::string ReadingTopic;
    const std::string StatusTopic;
    const std::string Broker;
    mosquitto* Client = nullptr;
    bool Connected = false;   // CONNACK accepted, connection not yet lost
    bool GotConnack = false;  // on the current client
    int RefusedCode = 0;      // CONNACK's refusal on the current client
    bool StopRequested = false;
    TClock::time_point StopDeadline{};  // set with StopRequested: the end of the drain time
    int OfflineId = 0;                  // message id of the final "offline", once sent
    bool OfflineAcknowledged = false;
    bool Fatal = false;
    bool Finished = false;   // the network thread has ended
    bool Abandoned = false;  // Close() stopped waiting: report nothing more
    uint64_t Accepted = 0;
    uint64_t Connections = 0;
    std::size_t MostWaiting = 0;
    bool Outage = false;               // connection lost or refused, not yet restored
    bool NameSaid = false;             // during this outage: that the host's name does not resolve
    TClock::time_point LostAt{};       // when the outage was first noticed
    TClock::time_point LastHeard{};    // the broker's last answer (CONNACK, PUBACK)
    bool OverflowReported = false;     // during this outage
    uint64_t DroppedAtLoss = 0;        // dropped before the last connection was made
    std::vector<TMqttReport> Pending;  // collected under the lock, sent without it

    std::mutex LogMutex;
    std::string TlsError;  // the first OpenSSL error of the current client

    int WakeFd = -1;

    // Lock held.
    void Say(TMqttEvent event, TMqttFailure failure, std::string text, std::string detail = {})
    {
        const bool fatal = event == TMqttEvent::Fatal;
        Pending.push_back({fatal, std::move(text), event, failure, Broker, std::move(detail)});
        if (fatal)
            Fatal = true;
    }

    // Lock held: hands waiting readings to libmosquitto while the window allows.
    void Pump()
    {
        while (Connected && Client && Queue.InFlight() < Options.Window) {
            const std::string* payload = Queue.NextUnsent();
            if (!payload)
                return;
            int id = 0;
            Mosq.Publish(Client, &id, ReadingTopic.c_str(), static_cast<int>(payload->size()), payload->data(), 1,
                         false);
            // With an id the library holds the message, even when sending failed
            // at once (the connection is then being lost, and the message goes
            // again on the next one).
            if (id == 0)
                return;
            Queue.MarkSent(id);
        }
    }

    // Lock held.
    void PublishStatus(std::string_view status, int* id)
    {
        Mosq.Publish(Client, id, StatusTopic.c_str(), static_cast<int>(status.size()), status.data(), 1, true);
    }

    // Held while reports are made (before Mutex, never inside it): they come
    // one at a time, in the order said, whichever thread makes them, and
    // none is still being made once Close() has given up on the thread.
    std::mutex ReportMutex;

    void SendReports()
    {
        std::lock_guard reporting(ReportMutex);
        std::vector<TMqttReport> reports;
        {
            std::lock_guard lock(Mutex);
            if (Abandoned)
                Pending.clear();
            reports.swap(Pending);
        }
        for (const TMqttReport& r : reports)
            if (Report)
                Report(r);
    }

    void Wake()
    {
        const uint64_t one = 1;
        [[maybe_unused]] const ssize_t n = ::write(WakeFd, &one, sizeof one);
    }

    // Lock held. After Close(), connecting is worth trying only while
    // readings wait and the drain time lasts.
    bool GiveUp() const { return StopRequested && (Queue.Size() == 0 || TClock::now() >= StopDeadline); }

    // Waits for `delay` or until Close() wakes it. Returns false when giving up.
    bool Sleep(std::chrono::milliseconds delay)
    {
        pollfd p{WakeFd, POLLIN, 0};
        auto until = TClock::now() + delay;
        for (;;) {
            {
                std::lock_guard lock(Mutex);
                if (GiveUp())
                    return false;
                if (StopRequested)
                    until = std::min(until, StopDeadline);
            }
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - TClock::now());
            if (left.count() <= 0)
                return true;
            if (::poll(&p, 1, static_cast<int>(left.count()) + 1) > 0) {
                uint64_t count;
                [[maybe_unused]] const ssize_t n = ::read(WakeFd, &count, sizeof count);
            }
        }
    }

    // How one connection ended, beyond libmosquitto's return codes.
    enum class TSilence { None, NoConnack, NoPingResponse };
    // How one attempt went, from mosquitto_connect() to the connection's end.
    struct TAttempt {
        TClock::time_point Start;
        int ConnectRc = 0;
        int ConnectErrno = 0;
        bool CleanEnd = false;  // the goodbye after Close()
        TSilence Silence = TSilence::None;
        std::string TlsError;       // OpenSSL's first complaint, if any
        bool WasConnected = false;  // the broker had accepted this connection
    };

    // The network thread: attempts (Prepare, Connect), each classified, with
    // back-off between them.
    void Run();
    mosquitto* NewClient();
    mosquitto* Prepare();
    TAttempt Connect(mosquitto* client);
    int RunConnection(mosquitto* client, bool& cleanEnd, TSilence& silence);
    bool Classify(TAttempt& attempt);
    void SayOutage(const TAttempt& attempt);
};

namespace {

TMqttPublisher::TState* StateOf(void* userdata)
{
    return static_cast<TMqttPublisher::TState*>(userdata);
}

void OnConnect(mosquitto*, void* userdata, int rc)
{
    TMqttPublisher::TState& s = *StateOf(userdata);
    std::lock_guard lock(s.Mutex);
    s.GotConnack = true;
    s.LastHeard = TClock::now();
    if (rc != 0) {
        s.RefusedCode = rc;
        return;
    }
    s.Connected = true;
    ++s.Connections;
    if (s.Outage) {
        const uint64_t dropped = s.Queue.Dropped() - s.DroppedAtLoss;
        s.Say(
            TMqttEvent::Recovered, TMqttFailure::None,
            std::string(s.Connections == 1 ? "connected to" : "connected again to") + " the MQTT broker at " + s.Broker
                + " after " + Seconds(TClock::now() - s.LostAt) + "; " + std::to_string(s.Queue.Size())
                + " readings waited"
                + (dropped ? ", " + std::to_string(dropped) + " oldest were dropped for lack of room" : std::string()));
        s.Outage = false;
        s.DroppedAtLoss = s.Queue.Dropped();
    } else if (s.Connections == 1) {
        s.Say(TMqttEvent::Publishing, TMqttFailure::None,
              "publishing to the MQTT broker at " + s.Broker + " on " + s.ReadingTopic);
    }
    s.PublishStatus(Online, nullptr);
    if (s.Options.HaDiscovery) {
        const std::string topic = DiscoveryTopic(s.Options.Target.Prefix);
        const std::string config = DiscoveryConfig(s.Options.Target.Prefix);
        s.Mosq.Publish(s.Client, nullptr, topic.c_str(), static_cast<int>(config.size()), config.data(), 1, true);
    }
    s.Pump();
}

void OnPublish(mosquitto*, void* userdata, int id)
{
    TMqttPublisher::TState& s = *StateOf(userdata);
    std::lock_guard lock(s.Mutex);
    s.LastHeard = TClock::now();
    if (s.OfflineId != 0 && id == s.OfflineId)
        s.OfflineAcknowledged = true;
    else if (s.Queue.Acknowledge(id))
        s.Pump();
}

void OnLog(mosquitto*, void* userdata, int level, const char* text)
{
    if (level != MOSQ_LOG_ERR || !text || std::strncmp(text, "OpenSSL Error", 13) != 0)
        return;
    TMqttPublisher::TState& s = *StateOf(userdata);
    std::lock_guard lock(s.LogMutex);
    if (s.TlsError.empty())
        s.TlsError = OpenSslReason(text);
}

}  // namespace

mosquitto* TMqttPublisher::TState::NewClient()
{
    // A clean session: the queue, not the broker, keeps what is not acknowledged.
    mosquitto* client = Mosq.New(nullptr, true, this);
    if (!client)
        return nullptr;
    Mosq.ThreadedSet(client, true);
    Mosq.ConnectCallbackSet(client, OnConnect);
    Mosq.PublishCallbackSet(client, OnPublish);
    Mosq.LogCallbackSet(client, OnLog);
    Mosq.WillSet(client, StatusTopic.c_str(), static_cast<int>(Offline.size()), Offline.data(), 1, true);
    if (!Options.User.empty())
        Mosq.UsernamePwSet(client, Options.User.c_str(), Options.Password.c_str());
    if (Options.Target.Tls) {
        if (!Options.CaFile.empty() && !Options.Insecure) {
            if (Mosq.TlsSet(client, Options.CaFile.c_str(), nullptr, nullptr, nullptr, nullptr) != MOSQ_ERR_SUCCESS) {
                Mosq.Destroy(client);
                return nullptr;
            }
        } else {
            Mosq.IntOption(client, MOSQ_OPT_TLS_USE_OS_CERTS, 1);
        }
        if (Options.Insecure) {
            Mosq.TlsOptsSet(client, 0 /* SSL_VERIFY_NONE */, nullptr, nullptr);
            Mosq.TlsInsecureSet(client, true);
        } else {
            Mosq.TlsOptsSet(client, 1 /* SSL_VERIFY_PEER */, nullptr, nullptr);
            Mosq.TlsInsecureSet(client, false);  // the certificate must name the host
        }
    }
    return client;
}

// One connection, from mosquitto_connect() to its end; returns the loop's
// last result. A broker that takes the connection and never answers CONNECT
// is given the keep-alive's time, as one that stops answering pings is.
int TMqttPublisher::TState::RunConnection(mosquitto* client, bool& cleanEnd, TSilence& silence)
{
    const auto started = TClock::now();
    const auto keepAlive = std::chrono::seconds(Options.KeepAliveSeconds);
    for (;;) {
        const int rc = Mosq.Loop(client, LoopTimeoutMs, 1);
        SendReports();
        std::unique_lock lock(Mutex);
        if (rc == MOSQ_ERR_KEEPALIVE)
            silence = GotConnack ? TSilence::NoPingResponse : TSilence::NoConnack;
        if (rc != MOSQ_ERR_SUCCESS || RefusedCode != 0)
            return rc;
        if (!GotConnack && TClock::now() - started >= keepAlive) {
            silence = TSilence::NoConnack;
            return rc;
        }
        if (!StopRequested)
            continue;
        if (Connected && OfflineAcknowledged) {
            Mosq.Disconnect(client);  // clean: the broker drops the will
            lock.unlock();
            const auto until = TClock::now() + std::chrono::seconds(1);
            while (Mosq.Loop(client, 100, 1) == MOSQ_ERR_SUCCESS && TClock::now() < until) {
            }
            cleanEnd = true;
            return MOSQ_ERR_SUCCESS;
        }
        if (TClock::now() >= StopDeadline)
            return rc;  // without a clean goodbye the broker publishes the will, "offline"
        if (!Connected)
            continue;  // the broker has not answered yet
        if (Queue.Size() == 0 && OfflineId == 0)
            PublishStatus(Offline, &OfflineId);
    }
}

// A fresh client, made the current one; null when publishing ends here
// (no client could be made, said as fatal; or Close() gave up).
mosquitto* TMqttPublisher::TState::Prepare()
{
    mosquitto* client = NewClient();
    {
        std::lock_guard lock(Mutex);
        if (!client) {
            Say(TMqttEvent::Fatal, TMqttFailure::NoClient,
                Options.Target.Tls && !Options.CaFile.empty()
                    ? "cannot use the CA file " + Options.CaFile + " for the MQTT connection"
                    : "cannot make an MQTT client");
            return nullptr;
        }
        if (GiveUp()) {
            Mosq.Destroy(client);
            return nullptr;
        }
        Client = client;
        GotConnack = false;
        RefusedCode = 0;
    }
    std::lock_guard lock(LogMutex);
    TlsError.clear();
    return client;
}

// Connects and runs the connection until it ends.
TMqttPublisher::TState::TAttempt TMqttPublisher::TState::Connect(mosquitto* client)
{
    TAttempt a;
    a.Start = TClock::now();
    a.ConnectRc = Mosq.Connect(client, Options.Target.Host.c_str(), Options.Target.Port, Options.KeepAliveSeconds);
    a.ConnectErrno = errno;
    if (a.ConnectRc == MOSQ_ERR_SUCCESS)
        RunConnection(client, a.CleanEnd, a.Silence);
    std::lock_guard lock(LogMutex);
    a.TlsError = TlsError;
    return a;
}

// Lock held. The connection is over: what waits goes again on the next one.
// A refusal or a failed TLS handshake ends publishing; anything else is an
// outage, said once. Returns true when the network thread should end.
bool TMqttPublisher::TState::Classify(TAttempt& a)
{
    a.WasConnected = Connected;
    Connected = false;
    Client = nullptr;
    Queue.ResendAll();
    if (RefusedCode == 1 || RefusedCode == 2 || RefusedCode == 4 || RefusedCode == 5) {
        Say(TMqttEvent::Fatal,
            RefusedCode == 4 || RefusedCode == 5 ? TMqttFailure::RefusedCredentials : TMqttFailure::RefusedClient,
            "the MQTT broker at " + Broker + " refused the connection: " + Mosq.ConnackString(RefusedCode),
            Mosq.ConnackString(RefusedCode));
    } else if (!GotConnack && (!a.TlsError.empty() || a.ConnectRc == MOSQ_ERR_TLS)) {
        const TMqttFailure kind = SpeaksNoTls(a.TlsError) ? TMqttFailure::NotTls : TMqttFailure::Tls;
        Say(TMqttEvent::Fatal, kind,
            "the TLS connection to the MQTT broker at " + Broker
                + " failed: " + DescribeTlsFailure(a.TlsError, Mosq.Strerror(a.ConnectRc)),
            a.TlsError.empty() ? std::string(Mosq.Strerror(a.ConnectRc)) : a.TlsError);
    }
    if (Fatal || GiveUp() || a.CleanEnd)
        return true;
    // A name that stops resolving during an outage (the broker restarted, the
    // network went) is said too: it is what to mend.
    const bool nameNow = a.ConnectRc == MOSQ_ERR_EAI && Outage && !NameSaid;
    if (!Outage || nameNow)
        SayOutage(a);
    return false;
}

// Lock held: the outage's start, when it starts, and what it is said to be.
void TMqttPublisher::TState::SayOutage(const TAttempt& a)
{
    if (!Outage) {
        LostAt = TClock::now();
        // A broker gone silent was lost from its last answer on, as far as a
        // ping cycle shows.
        if (a.Silence == TSilence::NoPingResponse)
            LostAt = std::max(LastHeard, LostAt - 2 * std::chrono::seconds(Options.KeepAliveSeconds));
        else if (a.Silence == TSilence::NoConnack)
            LostAt = a.Start;  // waiting since the attempt began
        OverflowReported = false;
    }
    Outage = true;
    NameSaid = a.ConnectRc == MOSQ_ERR_EAI;
    const std::string waiting = "; readings wait in memory (up to " + std::to_string(Queue.Capacity()) + ")";
    const std::string keepAlive = std::to_string(Options.KeepAliveSeconds) + " s";
    if (a.ConnectRc == MOSQ_ERR_EAI) {
        Say(TMqttEvent::Outage, TMqttFailure::Dns,
            "cannot find the MQTT broker's host " + Options.Target.Host
                + " (the name does not resolve, or no name server answers)" + waiting + " and the name is tried again");
    } else if (a.Silence == TSilence::NoConnack) {
        Say(TMqttEvent::Outage, TMqttFailure::Protocol,
            "no answer from the broker at " + Broker + ": it took the connection but did not answer within " + keepAlive
                + waiting + " and the connection is tried again");
    } else if (a.Silence == TSilence::NoPingResponse) {
        Say(TMqttEvent::Outage, TMqttFailure::Protocol,
            "the MQTT broker at " + Broker + " stopped answering (no answer to a ping within " + keepAlive + ")"
                + waiting + " and the connection is retried");
    } else {
        const std::string why = a.ConnectRc == MOSQ_ERR_SUCCESS ? std::string("the connection was closed")
                              : a.ConnectRc == MOSQ_ERR_ERRNO   ? std::string(std::strerror(a.ConnectErrno))
                                                                : std::string(Mosq.Strerror(a.ConnectRc));
        Say(TMqttEvent::Outage, TMqttFailure::Unreachable,
            std::string(a.WasConnected ? "lost the connection to" : "cannot connect to") + " the MQTT broker at "
                + Broker + " (" + why + ")" + waiting + " and the connection is retried",
            why);
    }
}

namespace {

// The wait before the next attempt: none right after a connection that was
// up, else 0.25 s doubling up to 5 s.
std::chrono::milliseconds NextBackoff(std::chrono::milliseconds backoff, bool wasConnected)
{
    if (wasConnected)
        return std::chrono::milliseconds(0);
    return backoff.count() == 0 ? FirstBackoff : std::min(backoff * 2, LongestBackoff);
}

}  // namespace

void TMqttPublisher::TState::Run()
{
    auto backoff = std::chrono::milliseconds(0);
    for (;;) {
        if (backoff.count() > 0 && !Sleep(backoff))
            break;
        mosquitto* client = Prepare();
        if (!client)
            break;
        TAttempt attempt = Connect(client);
        bool stop = false;
        {
            std::lock_guard lock(Mutex);
            stop = Classify(attempt);
            backoff = NextBackoff(backoff, attempt.WasConnected);
        }
        Mosq.Destroy(client);
        SendReports();
        if (stop)
            break;
    }
    SendReports();
    std::lock_guard lock(Mutex);
    Finished = true;
    Changed.notify_all();
}

TMqttPublisher::TMqttPublisher(TMqttOptions options, TMqttReportSink report)
{
    std::string error;
    const TMosquittoLibrary* library = OpenMosquittoLibrary(error);
    if (!library)
        throw std::runtime_error(std::string("cannot load the MQTT library ") + MosquittoLibraryFile + ": " + error);
    State = std::make_shared<TState>(*library, std::move(options), std::move(report));
    std::shared_ptr<TState> state = State;  // the thread keeps the state alive if it is left behind
    Network = std::thread([state] { state->Run(); });
}

TMqttPublisher::~TMqttPublisher()
{
    Close();
}

void TMqttPublisher::Publish(std::string payload)
{
    {
        std::lock_guard lock(State->Mutex);
        TState& s = *State;
        ++s.Accepted;
        if (!s.Queue.Push(std::move(payload)) && !s.OverflowReported) {
            s.OverflowReported = true;
            s.Say(TMqttEvent::QueueFull, TMqttFailure::None,
                  "the MQTT queue is full (" + std::to_string(s.Queue.Capacity())
                      + " readings): the oldest waiting readings are being dropped");
        }
        s.MostWaiting = std::max(s.MostWaiting, s.Queue.Size());
        s.Pump();
    }
    State->SendReports();
}

TMqttCounts TMqttPublisher::Counts() const
{
    std::lock_guard lock(State->Mutex);
    const TState& s = *State;
    TMqttCounts c;
    c.Accepted = s.Accepted;
    c.Delivered = s.Queue.Delivered();
    c.SentAgain = s.Queue.SentAgain();
    c.Dropped = s.Queue.Dropped();
    c.Undelivered = s.Finished ? s.Queue.Size() : 0;
    c.Connections = s.Connections;
    c.MostWaiting = s.MostWaiting;
    return c;
}

bool TMqttPublisher::Connected() const
{
    std::lock_guard lock(State->Mutex);
    return State->Connected;
}

bool TMqttPublisher::Failed() const
{
    std::lock_guard lock(State->Mutex);
    return State->Fatal;
}

TMqttCounts TMqttPublisher::Close()
{
    if (Closed)
        return Counts();
    Closed = true;
    TState& s = *State;
    {
        std::lock_guard lock(s.Mutex);
        s.StopRequested = true;
        s.StopDeadline = TClock::now() + s.Options.DrainTimeout;
        // Nothing in flight would wake the network thread's loop: the goodbye
        // itself does (libmosquitto wakes its loop on every publish).
        if (s.Connected && s.Client && s.Queue.Size() == 0 && s.OfflineId == 0)
            s.PublishStatus(Offline, &s.OfflineId);
    }
    s.Wake();
    bool finished;
    {
        std::unique_lock lock(s.Mutex);
        finished =
            s.Changed.wait_for(lock, s.Options.DrainTimeout + std::chrono::seconds(3), [&] { return s.Finished; });
    }
    if (!finished) {
        // Once set, the thread left behind reports nothing more; a report it
        // is making now is waited for, as the sink may not outlive Close().
        std::lock_guard reporting(s.ReportMutex);
        std::lock_guard lock(s.Mutex);
        s.Abandoned = true;
        finished = s.Finished;
    }
    if (finished)
        Network.join();
    else
        Network.detach();

    TMqttCounts counts = Counts();
    counts.Undelivered = counts.Accepted - counts.Delivered - counts.Dropped;
    std::vector<std::string> notes;
    if (counts.Undelivered > 0)
        notes.push_back(std::to_string(counts.Undelivered) + " readings could not be delivered to the MQTT broker at "
                        + s.Broker + " before the end");
    if (counts.Dropped > 0)
        notes.push_back(std::to_string(counts.Dropped)
                        + " readings were dropped in all because the MQTT queue was full");
    if (s.Report)
        for (std::string& note : notes)
            s.Report({false, std::move(note), TMqttEvent::Summary, TMqttFailure::None, s.Broker, {}});
    return counts;
}

std::string LocalHostName()
{
    char name[256] = {};
    if (gethostname(name, sizeof name - 1) != 0 || name[0] == '\0')
        return "localhost";
    return name;
}

}  // namespace kv512
