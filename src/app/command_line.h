// The monitor's own command-line options: --help, --version, --log FILE,
// --no-settings and --mqtt URL with its companions (as kv512-read's:
// mqtt_options.h).
// --help and --version are answered before the toolkit starts, so they open
// no window and need no display; every other argument is left to Qt
// (-platform, -style, ...).
#pragma once

#include "mqtt_options.h"

#include <optional>
#include <string>

namespace kv512 {

struct TMonitorOptions {
    std::string LogPath;      // --log FILE: append every reading shown to FILE; empty for none
    bool Chart = false;       // --chart: open the trend and stability window at start
    bool NoSettings = false;  // --no-settings: start from the defaults, remember nothing
    TMqttSettings Mqtt;       // --mqtt URL: publish every reading shown; empty URL for none
};

// Gives the answer to --help (or -h) or --version in `out` and returns the
// exit code 0, or a usage error in `err` and 2; returns nothing when the
// window should start, with `options` filled and the monitor's own options
// taken out of argc/argv. Arguments after "--" are not options.
std::optional<int> AnswerCommandLine(int& argc, char** argv, std::string& out, std::string& err,
                                     TMonitorOptions& options);
// (Texts, not streams: the window program constructs no C++ stream, whose
// first one sets up the standard locale's facets, some 300 kB of memory.)

}  // namespace kv512
