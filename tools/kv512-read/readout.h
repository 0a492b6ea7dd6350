// Text forms of a measurement for the headless reader, and the parser of
// frames written as hexadecimal. Pure computation.
#pragma once

#include "protocol.h"

#include <optional>
#include <string>
#include <string_view>

namespace kv512 {

// "41 48 00 00 03 01 73" or "41480000030173": seven bytes as pairs of hex
// digits, blanks or tabs allowed between pairs. Anything else is nullopt.
std::optional<TFrame> ParseHexFrame(std::string_view line);

// " 12.5000 MHz  1/1  B: 1.0 sek"
std::string FormatReadingLine(const TMeasurement& m);

// {"frequency_mhz":12.5,"gate_ms":1000,"digits":6,"prescaler":1,"display":" 12.5000","unit":"MHz"}
// frequency_mhz is the shortest decimal that reads back as the same float,
// or null when the float is not finite (JSON has no NaN or infinity).
std::string FormatReadingJson(const TMeasurement& m);

} // namespace kv512
