// kv512-read: the headless reader. Prints one line per accepted frame,
// read as hexadecimal text from standard input (--hex) or from a serial device.
#include "device_source.h"
#include "hex_source.h"
#include "options.h"
#include "standard_output.h"

#include <csignal>
#include <iostream>

int main(int argc, char** argv)
{
    using namespace kv512;
    const TParsedOptions parsed = ParseReadOptions(argc, argv, std::cout, std::cerr);
    if (parsed.ExitCode)
        return *parsed.ExitCode;
    const TReadOptions& options = parsed.Options;
    if (options.Hex) {
        std::signal(SIGPIPE, SIG_IGN);  // a reader of the output that went away shows as a write error
        TStandardOutput out;
        const HexSourceStats stats = ReadHexFrames(std::cin, out.Stream(), std::cerr, options.Json);
        if (!out.Ok())
            return out.ReportEnd("kv512-read");
        return stats.AllGood() ? 0 : 3;
    }
    return RunDevice(options);
}
