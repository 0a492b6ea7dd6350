// One reading as it is kept: the decoded measurement and, when it came from
// a device, the moment the reader took the last byte of its frame. Pure data.
#pragma once

#include "protocol.h"
#include "timed_measurement.h"

#include <optional>

namespace kv512 {

struct TReadingRecord {
    TMeasurement Measurement;
    // None for frames that did not come from a device (hexadecimal text
    // given to the headless reader).
    std::optional<TArrivalTime> Arrived;
};

inline TReadingRecord RecordOf(const TTimedMeasurement& m) { return {m, m.Arrived}; }

} // namespace kv512
