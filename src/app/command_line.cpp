#include "command_line.h"

#include <string>
#include <string_view>

namespace kv512 {

namespace {

const char* const Usage =
    "Usage: kv512-monitor [--log FILE] [--chart] [--no-settings] [--mqtt URL [MQTT options]] [Qt options]\n"
    "       kv512-monitor --help | --version\n"
    "\n"
    "Shows the readings of a KV512 frequency counter on a serial line in a small\n"
    "borderless window. The port is chosen and opened from the window's menu\n"
    "(right mouse button); its COM1 .. COM4 are the devices named by KV512_COM1 ..\n"
    "KV512_COM4, else those assigned in the menu's device list, else /dev/ttyS0 ..\n"
    "/dev/ttyS3. The chosen port, the devices, the window's position and the\n"
    "recordings' folder are remembered in $XDG_CONFIG_HOME/kv512/kv512-monitor.conf.\n"
    "\n"
    "  --log FILE  append every reading shown to FILE as a CSV line, with the\n"
    "              time (UTC) its frame's last byte arrived; the file is created\n"
    "              if missing and never overwritten\n"
    "  --chart     open the trend and stability window at start (also in the\n"
    "              menu: \"Wykres...\")\n"
    "  --no-settings  start from the defaults and remember nothing\n"
    "  --help      this text\n"
    "  --version   the program's version\n"
    "\n"
    "%MQTT%"
    "A broker that is away is said once in an error box and its return in an\n"
    "information box; the readings wait and none is lost.\n"
    "\n"
    "Other arguments go to the Qt toolkit, e.g. -platform NAME.\n";

// The usage text with the publishing options in their place.
std::string FullUsage()
{
    std::string usage = Usage;
    usage.replace(usage.find("%MQTT%"), 6, MqttOptionsUsage);
    return usage;
}

}  // namespace

std::optional<int> AnswerCommandLine(int& argc, char** argv, std::string& out, std::string& err,
                                     TMonitorOptions& options)
{
    int kept = 1;
    bool ownOptions = true;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--")
            ownOptions = false;
        if (!ownOptions) {
            argv[kept++] = argv[i];
            continue;
        }
        if (arg == "--help" || arg == "-h") {
            out = FullUsage();
            return 0;
        }
        if (arg == "--version") {
            out = "kv512-monitor " KV512_VERSION "\n";
            return 0;
        }
        if (arg == "--chart") {
            options.Chart = true;
            continue;
        }
        if (arg == "--no-settings") {
            options.NoSettings = true;
            continue;
        }
        if (arg == "--log") {
            if (i + 1 >= argc || std::string_view(argv[i + 1]).empty()) {
                err = "kv512-monitor: --log needs a file name\n" + FullUsage();
                return 2;
            }
            if (!options.LogPath.empty()) {
                err = "kv512-monitor: --log is given once: readings go to one file\n" + FullUsage();
                return 2;
            }
            options.LogPath = argv[++i];
            continue;
        }
        std::string why;
        const TTakeResult taken = TakeMqttOption(argc, argv, i, options.Mqtt, why);
        if (taken == TTakeResult::Bad) {
            err = "kv512-monitor: " + why + "\n" + FullUsage();
            return 2;
        }
        if (taken == TTakeResult::Taken)
            continue;
        argv[kept++] = argv[i];
    }
    if (const std::string why = CheckMqttOptions(options.Mqtt); !why.empty()) {
        err = "kv512-monitor: " + why + "\n" + FullUsage();
        return 2;
    }
    argc = kept;
    argv[argc] = nullptr;
    return std::nullopt;
}

}  // namespace kv512
