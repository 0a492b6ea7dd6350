// Readings published to an MQTT broker: the settings turned into a running
// publisher (the password taken from the environment or its file), each
// record published as its JSON object. The publisher's reports go to the
// sink the outlet was started with; a start that fails says why as a value.
#pragma once

#include "mqtt_options.h"
#include "mqtt_publisher.h"
#include "outlet.h"

#include <memory>
#include <string>

namespace kv512 {

class TMqttOutlet final : public TOutlet {
public:
    explicit TMqttOutlet(std::unique_ptr<TMqttPublisher> publisher) : Publisher(std::move(publisher)) {}

    void Take(const TReadingRecord& record) override;

    // Delivers what waits (a few seconds at most) and says goodbye; the
    // final counts. Idempotent.
    TMqttCounts Close() { return Publisher->Close(); }
    // A fatal report was given: publishing has ended for good.
    bool Failed() const { return Publisher->Failed(); }

private:
    std::unique_ptr<TMqttPublisher> Publisher;
};

struct TMqttStart {
    enum class TFailure {
        None,
        PasswordTwice,         // both KV512_MQTT_PASSWORD and a password file
        PasswordFileUnusable,  // Detail: the password file's reason
        CaFileUnreadable,      // Detail: the system's reason
        LibraryUnavailable,    // libmosquitto cannot be loaded; Detail: the loader's reason
    };
    std::unique_ptr<TMqttOutlet> Outlet;  // null when the start failed
    TFailure Failure = TFailure::None;
    std::string Detail;
};

// Starts publishing as `s` says (its options checked with CheckMqttOptions).
// `host` names this computer in the default topic prefix.
TMqttStart StartMqttOutlet(const TMqttSettings& s, const std::string& host, TMqttReportSink report);

}  // namespace kv512
