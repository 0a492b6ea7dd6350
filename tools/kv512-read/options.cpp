#include "options.h"

#include <ostream>

namespace kv512 {
namespace {

const char* const Usage =
    "Usage: kv512-read [--json] --hex\n"
    "       kv512-read [--json] [--reconnect] [--verbose] [--] DEVICE\n"
    "\n"
    "Prints one line per valid KV512 measurement frame.\n"
    "  --hex    read frames from standard input, one per line, as seven\n"
    "           hexadecimal bytes (\"41 48 00 00 03 01 73\" or \"41480000030173\")\n"
    "           (lines longer than 4096 characters are reported and skipped)\n"
    "  DEVICE   read frames from a serial device (300 baud, 8N2), e.g. /dev/ttyUSB0;\n"
    "           at the end, says how many frames were rejected or cut short\n"
    "  --json   one JSON object per line instead of the display text\n"
    "  --reconnect  when the device goes away, wait for it to come back\n"
    "           (trying once a second) and go on reading\n"
    "  --verbose    say each rejected or cut frame as it happens\n"
    "  --help   this text\n"
    "  --version  the program's version\n"
    "  --       ends the options: a DEVICE starting with \"-\" comes after it\n"
    "\n"
    "Ends on Ctrl-C, SIGTERM or SIGHUP, and quietly when the program reading its\n"
    "output goes away (kv512-read DEVICE | head -1).\n"
    "Exit codes: 0 at end of input, on a signal or when the output's reader went\n"
    "away; 1 if the device cannot be opened or is lost (without --reconnect), or\n"
    "the output cannot be written (a full disk); 2 for bad usage; 3 with --hex\n"
    "when some line was not a good frame (malformed, too long or rejected).\n";

TParsedOptions BadUsage(std::ostream& err, const std::string& why)
{
    err << "kv512-read: " << why << "\n" << Usage;
    return {{}, 2};
}

} // namespace

TParsedOptions ParseReadOptions(int argc, char** argv, std::ostream& out, std::ostream& err)
{
    TReadOptions o;
    bool optionsEnded = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (optionsEnded || !arg.starts_with("-")) {
            if (!o.Device.empty())
                return BadUsage(err, "only one device can be read");
            o.Device = arg;
            continue;
        }
        if (arg == "--") {
            optionsEnded = true;
            continue;
        }
        if (arg == "--help" || arg == "-h") {
            out << Usage;
            return {o, 0};
        }
        if (arg == "--version") {
            out << "kv512-read " KV512_VERSION "\n";
            return {o, 0};
        }
        if (arg == "--json")
            o.Json = true;
        else if (arg == "--hex")
            o.Hex = true;
        else if (arg == "--reconnect")
            o.Reconnect = true;
        else if (arg == "--verbose")
            o.Verbose = true;
        else
            return BadUsage(err, "unknown option " + arg);
    }
    if (o.Hex == !o.Device.empty())
        return BadUsage(err, o.Hex ? "--hex reads standard input and takes no device" : "give --hex or a device");
    if (o.Hex && (o.Reconnect || o.Verbose))
        return BadUsage(err, "--reconnect and --verbose are for a device");
    return {o, std::nullopt};
}

} // namespace kv512
