// The monitor's own command-line options, --help and --version. They are
// answered before the toolkit starts, so they open no window and need no
// display; every other argument is left to Qt (-platform, -style, ...).
#pragma once

#include <iosfwd>
#include <optional>

namespace kv512 {

// Prints the answer to --help (or -h) or --version on `out` and returns the
// exit code; returns nothing when the window should start. Arguments after
// "--" are not options.
std::optional<int> AnswerCommandLine(int argc, const char* const* argv, std::ostream& out);

} // namespace kv512
