// Standard output that knows how it failed. Every line written through
// Stream() goes to the descriptor at once (std::flush / std::endl); when a
// write fails the stream goes bad and State() tells why:
// - ClosedByReader: the program reading the output has gone (`| head -1`,
//   EPIPE): the normal way for such a pipeline to end, so end quietly, exit 0;
// - Failed: anything else (`> /dev/full`): output was lost, report Error()
//   and end with exit 1.
// SIGPIPE must be ignored (see stop_signals.h), or the first case kills the
// program before it can close its device.
// Single-threaded: use from one thread.
#pragma once

#include <memory>
#include <ostream>
#include <string>

namespace kv512 {

class TStandardOutput {
public:
    enum class TState { Open, ClosedByReader, Failed };

    explicit TStandardOutput(int fd = 1);
    ~TStandardOutput();
    TStandardOutput(const TStandardOutput&) = delete;
    TStandardOutput& operator=(const TStandardOutput&) = delete;

    std::ostream& Stream();
    TState State() const;
    bool Ok() const { return State() == TState::Open; }
    // The reason of a failed write, for people ("No space left on device").
    std::string Error() const;

    // The exit status this state asks for: 0 while open or once the reader
    // has gone; 1 for Failed, after saying why on standard error.
    int ReportEnd(const char* program) const;

private:
    class TBuffer;
    std::unique_ptr<TBuffer> Buffer;
    std::unique_ptr<std::ostream> Out;
};

} // namespace kv512
