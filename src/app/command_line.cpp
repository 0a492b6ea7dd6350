#include "command_line.h"

#include <ostream>
#include <string_view>

namespace kv512 {

namespace {

const char* const Usage =
    "Usage: kv512-monitor [Qt options]\n"
    "       kv512-monitor --help | --version\n"
    "\n"
    "Shows the readings of a KV512 frequency counter on a serial line in a small\n"
    "borderless window. The port is chosen and opened from the window's menu\n"
    "(right mouse button); its COM1 .. COM4 are the devices named by KV512_COM1 ..\n"
    "KV512_COM4, else /dev/ttyS0 .. /dev/ttyS3.\n"
    "\n"
    "  --help     this text\n"
    "  --version  the program's version\n"
    "\n"
    "Other arguments go to the Qt toolkit, e.g. -platform NAME.\n";

} // namespace

std::optional<int> AnswerCommandLine(int argc, const char* const* argv, std::ostream& out)
{
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--")
            break;
        if (arg == "--help" || arg == "-h") {
            out << Usage;
            return 0;
        }
        if (arg == "--version") {
            out << "kv512-monitor " KV512_VERSION "\n";
            return 0;
        }
    }
    return std::nullopt;
}

} // namespace kv512
