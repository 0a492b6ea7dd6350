// kv512-read: the headless reader. Prints one line per accepted frame,
// read as hexadecimal text from standard input (--hex) or from a serial device.
#include "device_source.h"
#include "hex_source.h"
#include "readout.h"
#include "standard_output.h"

#include <csignal>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>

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

int BadUsage(const std::string& why)
{
    std::cerr << "kv512-read: " << why << "\n" << Usage;
    return 2;
}

} // namespace

} // namespace kv512

int main(int argc, char** argv)
{
    using namespace kv512;
    TDeviceReadOptions options;
    bool hex = false;
    std::string device;
    bool optionsEnd = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (optionsEnd || !arg.starts_with("-")) {
            if (!device.empty())
                return BadUsage("only one device can be read");
            device = arg;
            continue;
        }
        if (arg == "--") {
            optionsEnd = true;
            continue;
        }
        if (arg == "--help" || arg == "-h") {
            std::cout << Usage;
            return 0;
        }
        if (arg == "--version") {
            std::cout << "kv512-read " KV512_VERSION "\n";
            return 0;
        }
        if (arg == "--json")
            options.Json = true;
        else if (arg == "--reconnect")
            options.Reconnect = true;
        else if (arg == "--verbose")
            options.Verbose = true;
        else if (arg == "--hex")
            hex = true;
        else
            return BadUsage("unknown option " + arg);
    }
    if (hex == !device.empty())
        return BadUsage(hex ? "--hex reads standard input and takes no device"
                            : "give --hex or a device");

    if (hex && (options.Reconnect || options.Verbose))
        return BadUsage("--reconnect and --verbose are for a device");

    if (hex) {
        std::signal(SIGPIPE, SIG_IGN);  // a reader that went away shows as a write error
        kv512::TStandardOutput out;
        const HexSourceStats stats = ReadHexFrames(std::cin, out.Stream(), std::cerr, options.Json);
        if (!out.Ok())
            return out.ReportEnd("kv512-read");
        return stats.AllGood() ? 0 : 3;
    }
    return RunDevice(device, options);
}
