#pragma once

#include <cstddef>
#include <iosfwd>

namespace kv512 {

struct HexSourceStats {
    std::size_t Accepted = 0;
    std::size_t Rejected = 0;   // failed the frame check
    std::size_t Malformed = 0;  // not seven hexadecimal bytes
};

// Reads frames written as hex, one per line, until end of input. Accepted
// frames go to `out`; bad lines and rejected frames are reported on `err`
// with their line number, and reading goes on. Blank lines are skipped.
HexSourceStats ReadHexFrames(std::istream& in, std::ostream& out, std::ostream& err, bool json);

} // namespace kv512
