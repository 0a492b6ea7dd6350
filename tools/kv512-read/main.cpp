// kv512-read: the headless reader. Prints one line per accepted frame,
// read as hexadecimal text from standard input (--hex) or from a serial device.
#include "device_source.h"
#include "hex_source.h"
#include "options.h"

#include <iostream>

int main(int argc, char** argv)
{
    using namespace kv512;
    const TParsedOptions parsed = ParseReadOptions(argc, argv, std::cout, std::cerr);
    if (parsed.ExitCode)
        return *parsed.ExitCode;
    const TReadOptions& options = parsed.Options;
    if (options.Hex) {
        ReadHexFrames(std::cin, std::cout, std::cerr, options.Json);
        return 0;
    }
    return RunDevice(options.Device, options.Json);
}
