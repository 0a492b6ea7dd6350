// Reading from a serial device: the port's line settings and the reader's
// framing, one printed line per valid frame, until Ctrl-C.
#include "device_source.h"
#include "frame_loop.h"
#include "readout.h"
#include "serial_device.h"

#include <atomic>
#include <csignal>
#include <iostream>
#include <string>

namespace kv512 {
namespace {

std::atomic<bool> StopRequested{false};
static_assert(std::atomic<bool>::is_always_lock_free, "set from a signal handler");
TSerialLine* Line = nullptr;

void OnStopSignal(int)
{
    StopRequested = true;
    if (Line)
        Line->Interrupt();  // a signal just before an idle wait would otherwise be missed
}

} // namespace

int RunDevice(const std::string& device, bool json)
{
    const TOpenedDevice opened = OpenSerialDevice(device);
    if (opened.Fd < 0) {
        std::cerr << "kv512-read: cannot open " << device << ": " << DescribeOpenError(opened.Error) << "\n";
        return 1;
    }

    TSerialLine line(opened.Fd);
    Line = &line;

    // No SA_RESTART: a wait in progress returns at once and the loop ends
    // at the end of its pass.
    struct sigaction stop{};
    stop.sa_handler = OnStopSignal;
    sigaction(SIGINT, &stop, nullptr);
    sigaction(SIGTERM, &stop, nullptr);

    RunFrameLoop(line, StopRequested, [json](const TMeasurement& m) {
        std::cout << (json ? FormatReadingJson(m) : FormatReadingLine(m)) << std::endl;
    });
    signal(SIGINT, SIG_DFL);
    signal(SIGTERM, SIG_DFL);
    Line = nullptr;
    CloseSerialDevice(opened.Fd);
    return 0;
}

} // namespace kv512
