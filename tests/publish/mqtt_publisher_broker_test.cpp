// The publisher against a real broker: Debian's mosquitto on 127.0.0.1,
// started by each test with a configuration of its own.
#include "mqtt_publisher.h"
#include "ha_discovery.h"
#include "test_broker.h"

#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QJsonObject>

#include <csignal>
#include <iostream>
#include <map>
#include <mutex>
#include <sys/wait.h>
#include <unistd.h>

using namespace kv512;
using namespace kv512::test;
using namespace std::chrono_literals;

namespace {

// Everything the publisher reports, kept for the test to look at.
class TReports {
public:
    TMqttReportSink Sink()
    {
        return [this](const TMqttReport& r) {
            std::lock_guard lock(Mutex);
            All.push_back(r);
            Changed.notify_all();
        };
    }
    bool WaitFor(const std::string& part, std::chrono::milliseconds timeout)
    {
        std::unique_lock lock(Mutex);
        return Changed.wait_for(lock, timeout, [&] { return FindLocked(part) != nullptr; });
    }
    std::optional<TMqttReport> Find(const std::string& part)
    {
        std::lock_guard lock(Mutex);
        const TMqttReport* r = FindLocked(part);
        return r ? std::optional(*r) : std::nullopt;
    }
    std::string Text()
    {
        std::lock_guard lock(Mutex);
        std::string text;
        for (const TMqttReport& r : All)
            text += (r.Fatal ? "FATAL " : "") + r.Text + "\n";
        return text;
    }

private:
    const TMqttReport* FindLocked(const std::string& part) const
    {
        for (const TMqttReport& r : All)
            if (r.Text.find(part) != std::string::npos)
                return &r;
        return nullptr;
    }
    std::mutex Mutex;
    std::condition_variable Changed;
    std::vector<TMqttReport> All;
};

TMqttOptions OptionsFor(int port, const std::string& prefix)
{
    TMqttOptions options;
    options.Target = {false, "127.0.0.1", port, prefix};
    return options;
}

std::string Reading(int n)
{
    return "{\"time_utc\":\"2026-12-15T08:41:02." + std::to_string(100000 + n) + "Z\",\"seq\":" + std::to_string(n)
         + "}";
}

// Readings 0..count-1 each arrived, first arrivals in order; returns how
// many arrived more than once.
std::size_t ExpectAllInOrder(const std::vector<std::string>& received, int count)
{
    std::map<std::string, int> seen;
    std::vector<std::string> firsts;
    for (const std::string& payload : received)
        if (seen[payload]++ == 0)
            firsts.push_back(payload);
    std::vector<std::string> expected;
    for (int i = 0; i < count; ++i)
        expected.push_back(Reading(i));
    EXPECT_EQ(firsts, expected);
    return received.size() - firsts.size();
}

// A publisher with these options that must fail for good: it is given a
// reading, and the fatal report that says `said` must come and give `reason`.
// Returns that report; everything reported goes to `all`.
TMqttReport FatalReport(const TMqttOptions& options, const std::string& said, const std::string& reason,
                        std::string& all)
{
    TReports reports;
    TMqttPublisher publisher(options, reports.Sink());
    publisher.Publish(Reading(2));
    EXPECT_TRUE(reports.WaitFor(said, 10s)) << reports.Text();
    const TMqttReport report = reports.Find(said).value_or(TMqttReport{});
    EXPECT_TRUE(report.Fatal) << reports.Text();
    EXPECT_NE(report.Text.find(reason), std::string::npos) << report.Text;
    EXPECT_TRUE(publisher.Failed());
    publisher.Close();
    all = reports.Text();
    return report;
}

// A broker of one test's own, started, and a subscriber to PREFIX/# that is
// known to hear it.
struct TWatchedBroker {
    explicit TWatchedBroker(const std::string& prefix, TBrokerConfig config = TBrokerConfig::Plain(),
                            std::string subscriberId = {})
        : Broker(Dir, std::move(config)),
          Sub(Started(Broker), {prefix + "/#"}, std::move(subscriberId))
    {
        Sub.Start(prefix + "/probe");
    }
    static const TTestBroker& Started(TTestBroker& broker)
    {
        broker.Start();
        return broker;
    }
    TTempDir Dir;
    TTestBroker Broker;
    TSubscriber Sub;
};

TEST(MqttBroker, ReadingsArriveInOrderThenStatusOnlineAndOffline)
{
    TWatchedBroker run("test/basic");

    TReports reports;
    TMqttPublisher publisher(OptionsFor(run.Broker.Port(), "test/basic"), reports.Sink());
    ASSERT_TRUE(run.Sub.WaitForPayload("test/basic/status", "online", 10s)) << reports.Text();
    for (int i = 0; i < 200; ++i)
        publisher.Publish(Reading(i));
    const TMqttCounts counts = publisher.Close();

    ASSERT_TRUE(run.Sub.WaitForPayloads("test/basic/reading", 200, 10s));
    EXPECT_TRUE(run.Sub.WaitForPayload("test/basic/status", "offline", 5s));
    EXPECT_EQ(ExpectAllInOrder(run.Sub.Payloads("test/basic/reading"), 200), 0u);
    EXPECT_EQ(run.Sub.Payloads("test/basic/status"), (std::vector<std::string>{"online", "offline"}));
    EXPECT_EQ(counts.Delivered, 200u);
    EXPECT_EQ(counts.Undelivered, 0u);
    EXPECT_NE(reports.Find("publishing to the MQTT broker at 127.0.0.1:"), std::nullopt) << reports.Text();
    // The clean goodbye keeps the will from being sent: "offline" only once.
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(run.Sub.Payloads("test/basic/status").size(), 2u);
}

TEST(MqttBroker, TheWillSaysOfflineWhenTheProgramIsKilled)
{
    TTempDir dir;
    TTestBroker broker(dir, TBrokerConfig::Plain());
    broker.Start();

    // The publisher lives in a child process, forked before this process has
    // any other thread, so that it can die by SIGKILL.
    struct TChildPublisher {
        pid_t Pid = fork();
        ~TChildPublisher()
        {
            kill(Pid, SIGKILL);
            waitpid(Pid, nullptr, 0);
        }
    } child;
    if (child.Pid == 0) {
        TMqttPublisher publisher(OptionsFor(broker.Port(), "test/will"), {});
        pause();
        _exit(0);
    }
    TSubscriber sub(broker, {"test/will/#"});
    sub.Start("test/will/probe");  // "online" is retained: it arrives whenever the child said it
    ASSERT_TRUE(sub.WaitForPayload("test/will/status", "online", 10s));
    kill(child.Pid, SIGKILL);
    EXPECT_TRUE(sub.WaitForPayload("test/will/status", "offline", 10s));
    EXPECT_EQ(sub.Payloads("test/will/status"), (std::vector<std::string>{"online", "offline"}));
}

// The broker is stopped for ten seconds while readings keep coming, then
// started again; it keeps its sessions in a file, and the subscriber has a
// persistent session, so whatever the broker took before it stopped still
// reaches the subscriber. Every reading must arrive, in order.
TEST(MqttBroker, NoReadingIsLostWhileTheBrokerIsAwayForTenSeconds)
{
    TWatchedBroker run("test/outage", TBrokerConfig::Persistence(), "kv512-outage-subscriber");

    TReports reports;
    TMqttOptions options = OptionsFor(run.Broker.Port(), "test/outage");
    options.DrainTimeout = 10s;
    TMqttPublisher publisher(options, reports.Sink());
    ASSERT_TRUE(run.Sub.WaitForPayload("test/outage/status", "online", 10s));

    constexpr auto Period = 50ms;  // 20 readings a second
    int n = 0;
    const auto publishFor = [&](std::chrono::milliseconds span) {
        const auto until = std::chrono::steady_clock::now() + span;
        auto next = std::chrono::steady_clock::now();
        while (next < until) {
            publisher.Publish(Reading(n++));
            next += Period;
            std::this_thread::sleep_until(next);
        }
    };
    publishFor(1500ms);
    run.Broker.Stop();
    const int beforeOutage = n;
    publishFor(10000ms);
    const std::size_t waitingAtRestart = publisher.Counts().Accepted - publisher.Counts().Delivered;
    run.Broker.Start();
    publishFor(2000ms);
    const TMqttCounts counts = publisher.Close();
    ASSERT_TRUE(reports.WaitFor("connected again", 0s)) << reports.Text();

    ASSERT_TRUE(run.Sub.WaitForPayloads("test/outage/reading", static_cast<std::size_t>(n), 20s))
        << reports.Text() << "received " << run.Sub.Payloads("test/outage/reading").size() << " of " << n;
    const std::size_t duplicates = ExpectAllInOrder(run.Sub.Payloads("test/outage/reading"), n);
    EXPECT_EQ(counts.Delivered, static_cast<uint64_t>(n));
    EXPECT_EQ(counts.Dropped, 0u);
    EXPECT_EQ(counts.Undelivered, 0u);
    EXPECT_NE(reports.Find("lost the connection to the MQTT broker"), std::nullopt) << reports.Text();
    EXPECT_NE(reports.Find("connected again to the MQTT broker"), std::nullopt) << reports.Text();
    EXPECT_LE(duplicates, options.Window);

    std::cout << "outage: " << n << " readings, " << (n - beforeOutage) << " from the broker's stop on; "
              << waitingAtRestart << " waiting when it started again, at most " << counts.MostWaiting
              << " in the queue; delivered " << counts.Delivered << ", sent again " << counts.SentAgain
              << ", duplicates seen by the subscriber " << duplicates << "\n"
              << reports.Text();
    RecordProperty("readings", n);
    RecordProperty("waiting_at_restart", static_cast<int>(waitingAtRestart));
    RecordProperty("duplicates", static_cast<int>(duplicates));
}

TEST(MqttBroker, AFullQueueDropsTheOldestAndSaysHowMany)
{
    TWatchedBroker run("test/full", TBrokerConfig::Persistence(), "kv512-full-subscriber");
    run.Broker.Stop();

    TReports reports;
    TMqttOptions options = OptionsFor(run.Broker.Port(), "test/full");
    options.QueueCapacity = 5;
    TMqttPublisher publisher(options, reports.Sink());
    for (int i = 0; i < 12; ++i)
        publisher.Publish(Reading(i));
    EXPECT_NE(reports.Find("the MQTT queue is full (5 readings)"), std::nullopt) << reports.Text();
    // The broker comes back only once the publisher has found it away: the
    // readings dropped meanwhile are said when it connects again (a publisher
    // slow to make its first attempt would find the broker up and say none).
    ASSERT_TRUE(reports.WaitFor("cannot connect to the MQTT broker", 10s)) << reports.Text();
    run.Broker.Start();
    ASSERT_TRUE(run.Sub.WaitForPayloads("test/full/reading", 5, 20s)) << reports.Text();
    const TMqttCounts counts = publisher.Close();
    EXPECT_EQ(run.Sub.Payloads("test/full/reading"),
              (std::vector<std::string>{Reading(7), Reading(8), Reading(9), Reading(10), Reading(11)}));
    EXPECT_EQ(counts.Dropped, 7u);
    EXPECT_NE(reports.Find("7 oldest were dropped"), std::nullopt) << reports.Text();
    EXPECT_NE(reports.Find("7 readings were dropped in all"), std::nullopt) << reports.Text();
}

TEST(MqttBroker, PasswordRightAndWrong)
{
    TTempDir dir;
    const std::string secret = "s3cret-Pa55-for-kv512";
    ASSERT_EQ(RunCommand({"mosquitto_passwd", "-b", "-c", dir.File("passwd"), "kv512", secret}), 0);
    TTestBroker broker(dir, TBrokerConfig::Passwords(dir.File("passwd")));
    broker.Start();
    TSubscriber sub(broker, {"test/auth/#"}, "", "kv512", secret);
    sub.Start("test/auth/probe");

    {
        TReports reports;
        TMqttOptions options = OptionsFor(broker.Port(), "test/auth");
        options.User = "kv512";
        options.Password = secret;
        TMqttPublisher publisher(options, reports.Sink());
        publisher.Publish(Reading(0));
        EXPECT_TRUE(sub.WaitForPayloads("test/auth/reading", 1, 10s)) << reports.Text();
        publisher.Close();
        EXPECT_FALSE(publisher.Failed());
        EXPECT_EQ(reports.Text().find(secret), std::string::npos);
    }
    for (const std::string& wrong : {std::string("wrong-") + secret, std::string()}) {
        TMqttOptions options = OptionsFor(broker.Port(), "test/auth");
        options.User = "kv512";
        options.Password = wrong;
        std::string said;
        const TMqttReport report = FatalReport(options, "refused the connection", "not authorised", said);
        EXPECT_EQ(report.Event, TMqttEvent::Fatal);
        EXPECT_EQ(report.Failure, TMqttFailure::RefusedCredentials) << report.Text;
        EXPECT_EQ(report.Broker, "127.0.0.1:" + std::to_string(broker.Port()));
        EXPECT_EQ(said.find(secret), std::string::npos) << said;
    }
}

TEST(MqttBroker, TlsVerifiesTheServerCertificate)
{
    TTempDir dir;
    MakeTestCertificates(dir, "ours");
    MakeTestCertificates(dir, "other");
    TTestBroker broker(
        dir, TBrokerConfig::WithTls(dir.File("ours-ca.pem"), dir.File("ours-server.pem"), dir.File("ours-server.key")));
    broker.Start();
    TSubscriber sub(broker, {"test/tls/#"});
    sub.Start("test/tls/probe");

    const auto tlsOptions = [&] {
        TMqttOptions options;
        options.Target = {true, "127.0.0.1", broker.TlsPort(), "test/tls"};
        return options;
    };
    {
        SCOPED_TRACE("our CA: verified");
        TReports reports;
        TMqttOptions options = tlsOptions();
        options.CaFile = dir.File("ours-ca.pem");
        TMqttPublisher publisher(options, reports.Sink());
        publisher.Publish(Reading(0));
        EXPECT_TRUE(sub.WaitForPayload("test/tls/reading", Reading(0), 10s)) << reports.Text();
        publisher.Close();
        EXPECT_FALSE(publisher.Failed());
    }
    {
        SCOPED_TRACE("--mqtt-insecure: no verification");
        TReports reports;
        TMqttOptions options = tlsOptions();
        options.Insecure = true;
        TMqttPublisher publisher(options, reports.Sink());
        publisher.Publish(Reading(1));
        EXPECT_TRUE(sub.WaitForPayload("test/tls/reading", Reading(1), 10s)) << reports.Text();
        publisher.Close();
    }
    for (const std::string& caFile : {dir.File("other-ca.pem"), std::string()}) {
        SCOPED_TRACE(caFile.empty() ? "the system's CA store" : "another CA");
        TMqttOptions options = tlsOptions();
        options.CaFile = caFile;
        std::string said;
        FatalReport(options, "TLS connection", "certificate verify failed", said);
    }
    std::this_thread::sleep_for(200ms);
    EXPECT_EQ(sub.Payloads("test/tls/reading"), (std::vector<std::string>{Reading(0), Reading(1)}));
}

TEST(MqttBroker, HomeAssistantDiscoveryIsRetainedAndValid)
{
    TTempDir dir;
    TTestBroker broker(dir, TBrokerConfig::Plain());
    broker.Start();
    TMqttOptions options = OptionsFor(broker.Port(), "lab/bench1");
    options.HaDiscovery = true;
    TReports reports;
    TMqttPublisher publisher(options, reports.Sink());
    publisher.Publish(Reading(0));

    const std::string topic = "homeassistant/sensor/lab_bench1/frequency/config";
    TSubscriber sub(broker, {"homeassistant/#", "lab/bench1/#"});
    sub.Start("lab/bench1/probe");  // retained: arrives though published before
    ASSERT_TRUE(sub.WaitForPayloads(topic, 1, 10s)) << reports.Text();
    publisher.Close();

    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(QByteArray::fromStdString(sub.Payloads(topic).at(0)), &error);
    ASSERT_EQ(error.error, QJsonParseError::NoError);
    const QJsonObject config = doc.object();
    EXPECT_EQ(config["state_topic"].toString(), "lab/bench1/reading");
    EXPECT_EQ(config["availability_topic"].toString(), "lab/bench1/status");
    EXPECT_EQ(config["unit_of_measurement"].toString(), "Hz");
    EXPECT_EQ(config["device_class"].toString(), "frequency");
    EXPECT_TRUE(config["value_template"].toString().contains("frequency_mhz"));
}

// A broker that takes the connection and never answers (frozen; the kernel
// still accepts): an outage said once the keep-alive's time has passed, in
// those words, readings waiting; then a broker that stops answering while
// connected, said when the missing ping answer shows it, and "connected
// again after N s" counted from the loss noticed.
TEST(MqttBroker, ABrokerThatDoesNotAnswerIsAnOutageSaidAsSuch)
{
    TWatchedBroker run("test/mute");
    run.Broker.Signal(SIGSTOP);

    TReports reports;
    TMqttOptions options = OptionsFor(run.Broker.Port(), "test/mute");
    options.KeepAliveSeconds = 5;
    const auto keepAlive = std::chrono::seconds(options.KeepAliveSeconds);
    TMqttPublisher publisher(options, reports.Sink());
    publisher.Publish(Reading(0));
    const auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(reports.WaitFor("no answer from the broker", 3 * keepAlive)) << reports.Text();
    const auto said = std::chrono::steady_clock::now() - start;
    EXPECT_GE(said, keepAlive - 1s) << reports.Text();
    EXPECT_FALSE(reports.Find("no answer from the broker")->Fatal);
    EXPECT_EQ(reports.Find("the connection was closed"), std::nullopt) << reports.Text();

    run.Broker.Signal(SIGCONT);
    const auto thawed = std::chrono::steady_clock::now();
    ASSERT_TRUE(run.Sub.WaitForPayload("test/mute/reading", Reading(0), 4 * keepAlive)) << reports.Text();
    ASSERT_TRUE(reports.WaitFor("connected to the MQTT broker", 5s)) << reports.Text();
    const auto SecondsAfter = [](const std::string& text) {
        const std::size_t after = text.find(" after ");
        return after == std::string::npos ? -1.0 : std::stod(text.substr(after + 7));
    };
    // Waited for since the connection was first tried, not since the retry
    // that got through. libmosquitto keeps its keep-alive clock in whole
    // seconds, so its "no answer" may come up to a second early, as above;
    // the figure is printed to a tenth.
    EXPECT_GE(SecondsAfter(reports.Find("connected to the MQTT broker")->Text),
              std::chrono::duration<double>(keepAlive - 1s).count() - 0.1)
        << reports.Text();

    // Connected; now it freezes with readings on their way.
    run.Broker.Signal(SIGSTOP);
    const auto frozen = std::chrono::steady_clock::now();
    publisher.Publish(Reading(1));
    ASSERT_TRUE(reports.WaitFor("stopped answering", 4 * keepAlive)) << reports.Text();
    const auto noticed = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(2s);
    run.Broker.Signal(SIGCONT);
    ASSERT_TRUE(reports.WaitFor("connected again", 4 * keepAlive)) << reports.Text();
    const auto back = std::chrono::steady_clock::now();
    ASSERT_TRUE(run.Sub.WaitForPayload("test/mute/reading", Reading(1), 10s)) << reports.Text();
    publisher.Close();

    // "after N s": at least from the loss noticed, and no further back than
    // the broker's last answer, which came after it was thawed the first time.
    const std::string text = reports.Find("connected again")->Text;
    const double seconds = SecondsAfter(text);
    EXPECT_GE(seconds, std::chrono::duration<double>(back - noticed).count() - 0.2) << text;
    EXPECT_LE(seconds, std::chrono::duration<double>(back - thawed).count() + 0.2) << text;
    EXPECT_GT(noticed, frozen);
    std::cout << "  " << reports.Text();
}

// mqtts:// to a plain MQTT port: the handshake fails because the other side
// does not speak TLS, and that is what is said, not a certificate.
TEST(MqttBroker, TlsToAPlainPortSaysTheOtherSideIsNotTls)
{
    TTempDir dir;
    TTestBroker broker(dir, TBrokerConfig::Plain());
    broker.Start();
    for (const bool insecure : {false, true}) {
        SCOPED_TRACE(insecure ? "--mqtt-insecure" : "verified");
        TReports reports;
        TMqttOptions options;
        options.Target = {true, "127.0.0.1", broker.Port(), "test/plain"};
        options.Insecure = insecure;
        TMqttPublisher publisher(options, reports.Sink());
        ASSERT_TRUE(reports.WaitFor("TLS connection", 10s)) << reports.Text();
        const TMqttReport report = *reports.Find("TLS connection");
        EXPECT_TRUE(report.Fatal);
        EXPECT_NE(report.Text.find("the other side does not speak TLS"), std::string::npos) << report.Text;
        EXPECT_EQ(report.Text.find("certificate"), std::string::npos) << report.Text;
        publisher.Close();
    }
}

}  // namespace
