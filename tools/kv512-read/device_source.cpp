// Reading from a serial device arrives with the device link.
#include <iostream>
#include <string>

int RunDevice(const std::string& device, bool)
{
    std::cerr << "kv512-read: cannot read " << device << ": device reading is not built yet\n";
    return 1;
}
