#include "port_connection.h"

#include "command_writer.h"
#include "serial_device.h"

#include <cstdlib>

namespace kv512 {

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

TPortConnection::TPortConnection(MeasurementIntake intake, IntakeFailure failure)
    : Intake(std::move(intake)), Failure(std::move(failure))
{
}

TPortConnection::~TPortConnection()
{
    Close();
}

std::optional<std::string> TPortConnection::Open(const std::string& portName)
{
    if (IsOpen())
        return std::nullopt;
    const std::string path = DevicePathFor(portName);
    const TOpenedDevice opened = OpenSerialDevice(path);
    if (opened.Fd < 0)
        return path + ": " + DescribeOpenError(opened.Error);
    Fd = opened.Fd;
    try {
        Writer = std::make_unique<TCommandWriter>(opened.Fd);
        Reader = std::make_unique<TFreqCom>(opened.Fd, Intake, Failure);
    } catch (...) {
        Close();
        throw;
    }
    return std::nullopt;
}

void TPortConnection::Close()
{
    Reader.reset();  // the reader stops before its device closes
    Writer.reset();
    CloseSerialDevice(Fd);
    Fd = -1;
}

void TPortConnection::Send(uint8_t byte)
{
    if (IsOpen() && Writer)
        Writer->Send(byte);
}

std::size_t TPortConnection::KeptBytes() const
{
    return Writer ? Writer->Kept() : 0;
}

} // namespace kv512
