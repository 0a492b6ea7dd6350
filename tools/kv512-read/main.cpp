// kv512-read: the headless reader. Prints one line per accepted frame,
// read as hexadecimal text from standard input (--hex) or from a serial device.
#include "hex_source.h"
#include "readout.h"

#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>

namespace kv512 {
namespace {

const char* const Usage =
    "Usage: kv512-read [--json] --hex\n"
    "       kv512-read [--json] [--] DEVICE\n"
    "\n"
    "Prints one line per valid KV512 measurement frame.\n"
    "  --hex    read frames from standard input, one per line, as seven\n"
    "           hexadecimal bytes (\"41 48 00 00 03 01 73\" or \"41480000030173\")\n"
    "  DEVICE   read frames from a serial device (300 baud, 8N2), e.g. /dev/ttyUSB0\n"
    "  --json   one JSON object per line instead of the display text\n"
    "  --help   this text\n"
    "  --version  the program's version\n"
    "  --       ends the options: a DEVICE starting with \"-\" comes after it\n"
    "\n"
    "Exit codes: 0 at end of input or on Ctrl-C, 1 if the device cannot be used,\n"
    "2 for bad usage.\n";

int BadUsage(const std::string& why)
{
    std::cerr << "kv512-read: " << why << "\n" << Usage;
    return 2;
}

} // namespace

int RunDevice(const std::string& device, bool json);

} // namespace kv512

int main(int argc, char** argv)
{
    using namespace kv512;
    bool json = false;
    bool hex = false;
    std::string device;
    bool options = true;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (!options || !arg.starts_with("-")) {
            if (!device.empty())
                return BadUsage("only one device can be read");
            device = arg;
            continue;
        }
        if (arg == "--") {
            options = false;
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
            json = true;
        else if (arg == "--hex")
            hex = true;
        else
            return BadUsage("unknown option " + arg);
    }
    if (hex == !device.empty())
        return BadUsage(hex ? "--hex reads standard input and takes no device"
                            : "give --hex or a device");

    if (hex) {
        ReadHexFrames(std::cin, std::cout, std::cerr, json);
        return 0;
    }
    return RunDevice(device, json);
}
