// kv512-read's options for where readings go: the form on standard output
// (--format, --json, --csv, --quiet) and the MQTT broker (--mqtt and its
// companions). Read by ParseReadOptions() through TakeOutputOption().
#pragma once

#include "reading_output.h"

#include <cstddef>
#include <string>

namespace kv512 {

struct TOutputOptions {
    bool FormatGiven = false;  // by --format, --json or --csv
    bool Quiet = false;        // --quiet: nothing on standard output

    std::string MqttUrl;       // --mqtt; empty: no publishing
    std::string MqttUser;      // --mqtt-user
    std::string PasswordFile;  // --mqtt-password-file
    std::string CaFile;        // --mqtt-cafile
    bool Insecure = false;     // --mqtt-insecure
    bool HaDiscovery = false;  // --ha-discovery
    std::size_t QueueCapacity = 100000;  // --mqtt-queue
    bool QueueGiven = false;
};

enum class TTakeResult { NotMine, Taken, Bad };

// If argv[i] is one of the options above, takes it (and its value, moving
// i on; a format goes to `format`) and returns Taken; Bad with `why` set for
// a missing or wrong value or a conflicting format. NotMine leaves everything as it was. A password
// never comes from here: an option that tries is refused without repeating
// its value.
TTakeResult TakeOutputOption(int argc, char** argv, int& i, TPrintFormat& format, TOutputOptions& o,
                             std::string& why);

// Combinations that make no sense; empty when all is well. `logGiven`:
// readings also go to a file, so --quiet still leaves something to do.
std::string CheckOutputOptions(const TOutputOptions& o, bool logGiven);

// The usage lines of the MQTT options, for --help.
extern const char* const MqttOptionsUsage;

} // namespace kv512
