// One reading as it is kept: the decoded measurement and the moment the
// reader took the last byte of its frame. Pure data.
#pragma once

#include "protocol.h"

#include <chrono>
#include <optional>

namespace kv512 {

// A moment on the system's real-time clock (UTC), to the microsecond.
using TArrivalTime = std::chrono::sys_time<std::chrono::microseconds>;

struct TReadingRecord {
    TMeasurement Measurement;
    // When the frame's last byte was read; none for frames that did not come
    // from a device (hexadecimal text given to the headless reader).
    std::optional<TArrivalTime> Arrived;
};

// Now, on the real-time clock, to the microsecond.
inline TArrivalTime ArrivalTimeNow()
{
    return std::chrono::floor<std::chrono::microseconds>(std::chrono::system_clock::now());
}

} // namespace kv512
