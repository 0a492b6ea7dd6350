// Publishing readings to an MQTT broker, with libmosquitto.
//
// What goes where (PREFIX from the URL):
// - PREFIX/reading: each payload given to Publish(), QoS 1, not retained, in
//   the order given.
// - PREFIX/status: "online", retained, on every connection; "offline",
//   retained, at Close(), and as the connection's last will, which the broker
//   sends when the program dies without saying goodbye.
// - With HaDiscovery: the Home Assistant configuration (ha_discovery.h),
//   retained, on every connection.
//
// Nothing lost while the broker is away: readings wait in a TPublishQueue
// (QueueCapacity, 100,000 by default) until the broker acknowledges them;
// the connection is retried with back-off (0.25 s doubling up to 5 s). A
// full queue drops its oldest waiting reading and counts it. Each new
// connection uses a fresh libmosquitto client, so the only messages sent
// again are the queue's unacknowledged ones, in their order.
//
// Fatal errors end publishing and are reported once, with Fatal set: the
// broker refused the user name or password (or the client), or the TLS
// handshake failed (the server's certificate, or a server that is no TLS
// server). Everything else is an outage, said once and retried: a host name
// that does not resolve, a refused or lost connection, a broker that takes
// the connection but does not answer CONNECT within the keep-alive's time,
// or one that stops answering pings. No password ever appears in a report.
//
// Threads:
// - The publisher runs one network thread of its own. Only it creates,
//   connects and destroys the libmosquitto client and runs its loop, so
//   libmosquitto's callbacks (CONNACK, PUBACK, log) run on it.
// - Publish() may be called from one other thread at a time (the reader's).
//   It never waits for the network: it queues the payload and, while the
//   connection is up, hands the next readings to libmosquitto itself
//   (thread-safe; it wakes the network thread).
// - One lock guards the queue, the connection state and the client pointer.
//   It is held around every mosquitto_publish(), so readings leave in order,
//   and libmosquitto's connect and publish callbacks take it; it is never held
//   while calling mosquitto_loop() or mosquitto_connect(). The log callback
//   takes only a lock of its own (libmosquitto logs from inside publish calls).
// - Reports run without the lock, on the network thread or inside Publish()
//   (a full queue), one at a time in the order they were said; they must not
//   call the publisher back, and must be short. None runs once Close() has
//   returned.
// - Close() and the destructor belong to the thread that created the
//   publisher. Close() returns within DrainTimeout plus 3 seconds at most; a
//   network thread stuck in a connection attempt to an unreachable host is
//   then left behind, and reports nothing more.
#pragma once

#include "mqtt_url.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>

namespace kv512 {

struct TMqttOptions {
    TMqttTarget Target;
    std::string User;       // empty: connect without a user name
    std::string Password;   // used with User only; wiped when the publisher ends
    std::string CaFile;     // mqtts: trust these CAs instead of the system's store
    bool Insecure = false;  // mqtts: no verification at all; for tests only
    bool HaDiscovery = false;
    std::size_t QueueCapacity = 100000;
    std::size_t Window = 100;                      // readings handed to libmosquitto and not yet acknowledged
    std::chrono::milliseconds DrainTimeout{3000};  // Close(): time to deliver what waits
    int KeepAliveSeconds = 30;
};

// What a report is about.
enum class TMqttEvent {
    Publishing,  // the first connection is up
    Outage,      // the broker is away: readings wait and the connection is retried
    Recovered,   // connected again after an outage
    QueueFull,   // the oldest waiting readings are being dropped
    Fatal,       // publishing has ended for good
    Summary,     // at Close(): readings undelivered or dropped in all
};

// Why the broker could not be reached or refused us (Outage and Fatal).
enum class TMqttFailure {
    None,
    RefusedCredentials,  // the user name or password (fatal)
    RefusedClient,       // the protocol version or the client id (fatal)
    Tls,                 // the TLS handshake or the certificate's verification (fatal)
    NotTls,              // mqtts:// to a peer that does not speak TLS (fatal)
    NoClient,            // libmosquitto could not make a client, or not with the CA file (fatal)
    Dns,                 // the host name does not resolve
    Unreachable,         // refused, lost or closed connections
    Protocol,            // no answer to the connection or to pings
};

struct TMqttReport {
    bool Fatal = false;  // publishing has ended: the program should end with an error
    std::string Text;    // one English sentence without the program's name
    TMqttEvent Event = TMqttEvent::Publishing;
    TMqttFailure Failure = TMqttFailure::None;
    std::string Broker;  // "host:port"
    std::string Detail;  // the system's or the library's reason, when there is one
};
using TMqttReportSink = std::function<void(const TMqttReport&)>;

struct TMqttCounts {
    uint64_t Accepted = 0;        // payloads given to Publish()
    uint64_t Delivered = 0;       // acknowledged by the broker
    uint64_t SentAgain = 0;       // sent once more after a lost connection
    uint64_t Dropped = 0;         // dropped from a full queue
    uint64_t Undelivered = 0;     // still waiting when publishing ended
    uint64_t Connections = 0;     // accepted by the broker
    std::size_t MostWaiting = 0;  // the queue's longest length
};

class TMqttPublisher {
public:
    // Starts the network thread, which connects at once. Throws
    // std::runtime_error when libmosquitto cannot be loaded
    // (mosquitto_library.h) or cannot make a client.
    TMqttPublisher(TMqttOptions options, TMqttReportSink report);
    ~TMqttPublisher();
    TMqttPublisher(const TMqttPublisher&) = delete;
    TMqttPublisher& operator=(const TMqttPublisher&) = delete;

    void Publish(std::string payload);

    // While connected: delivers what waits (for at most DrainTimeout), then
    // publishes "offline" and disconnects cleanly. Reports what could not be
    // delivered or was dropped. Returns the final counts, within DrainTimeout
    // plus 3 seconds (a network thread still busy then is left behind).
    // Idempotent.
    TMqttCounts Close();

    TMqttCounts Counts() const;
    bool Connected() const;
    bool Failed() const;  // a fatal error was reported

    struct TState;

private:
    std::shared_ptr<TState> State;
    std::thread Network;
    bool Closed = false;
};

// This computer's name, for the default topic prefix.
std::string LocalHostName();

}  // namespace kv512
