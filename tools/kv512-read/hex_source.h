#pragma once

#include "reading_output.h"

#include <cstddef>
#include <iosfwd>

namespace kv512 {

struct HexSourceStats {
    std::size_t Accepted = 0;
    std::size_t Rejected = 0;   // failed the frame check
    std::size_t Malformed = 0;  // not seven hexadecimal bytes
    std::size_t TooLong = 0;    // longer than MaxLineLength: skipped unread

    bool AllGood() const { return Rejected == 0 && Malformed == 0 && TooLong == 0; }
};

// Reads frames written as hex, one per line, until end of input or until
// `output` wants no more (its count reached, or standard output failed: its
// reader gone, a full disk; the caller tells which). Accepted frames go to
// `output` without an arrival time; bad lines, lines too long to hold
// (bounded_line.h) and rejected frames are reported on `err` with their line
// number, and reading goes on. Blank lines are skipped.
HexSourceStats ReadHexFrames(std::istream& in, std::ostream& err, TReadingOutput& output);

} // namespace kv512
