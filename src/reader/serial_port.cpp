#include "serial_port.h"

#include "command_writer.h"
#include "serial_device.h"

#include <cstdlib>

namespace kv512 {

TPortState::TPortState() = default;

TPortState::~TPortState()
{
    ClosePort(*this);
}

std::string DevicePathFor(const std::string& portName)
{
    static const char* const Names[] = {"COM1", "COM2", "COM3", "COM4"};
    for (int i = 0; i < 4; ++i) {
        if (portName != Names[i])
            continue;
        const std::string variable = "KV512_COM" + std::to_string(i + 1);
        const char* configured = std::getenv(variable.c_str());
        if (configured && *configured)
            return configured;
        return "/dev/ttyS" + std::to_string(i);
    }
    return portName;
}

bool OpenPort(TPortState& port, MeasurementIntake intake, const OpenFailureReport& report)
{
    if (port.PortHandle >= 0)
        return true;
    const TOpenedDevice opened = OpenSerialDevice(DevicePathFor(port.PortName));
    if (opened.Fd < 0) {
        if (report)
            report(OpenFailedText, OpenFailedTitle);
        return false;
    }
    port.PortHandle = opened.Fd;
    try {
        port.Writer = std::make_unique<TCommandWriter>(opened.Fd);
        port.ReaderThread = std::make_unique<TFreqCom>(opened.Fd, std::move(intake));
    } catch (...) {
        ClosePort(port);
        throw;
    }
    return true;
}

void ClosePort(TPortState& port)
{
    port.ReaderThread.reset();  // the reader stops before its device closes
    port.Writer.reset();
    CloseSerialDevice(port.PortHandle);
    port.PortHandle = -1;
}

void SendCommand(TPortState& port, uint8_t command)
{
    if (port.PortHandle >= 0 && port.Writer)
        port.Writer->Send(command);
}

} // namespace kv512
