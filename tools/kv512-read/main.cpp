// kv512-read: the headless reader. Prints one line per accepted frame,
// read as hexadecimal text from standard input (--hex) or from a serial device,
// and appends every reading to a log with --log.
#include "device_source.h"
#include "hex_source.h"
#include "log_writer.h"
#include "options.h"
#include "reading_output.h"
#include "standard_output.h"

#include <csignal>
#include <cstdio>
#include <iostream>
#include <memory>

namespace kv512 {
namespace {

int ReadHex(const TReadOptions& options, TLogWriter* log)
{
    std::signal(SIGPIPE, SIG_IGN);  // a reader of the output that went away shows as a write error
    TStandardOutput out;
    TReadingOutput output(out.Stream(), options.Format, log, options.Count);
    output.Begin();
    const HexSourceStats stats = ReadHexFrames(std::cin, std::cerr, output);
    if (!out.Ok())
        return out.ReportEnd("kv512-read");
    return stats.AllGood() ? 0 : 3;
}

} // namespace
} // namespace kv512

int main(int argc, char** argv)
{
    using namespace kv512;
    const TParsedOptions parsed = ParseReadOptions(argc, argv, std::cout, std::cerr);
    if (parsed.ExitCode)
        return *parsed.ExitCode;
    const TReadOptions& options = parsed.Options;

    std::unique_ptr<TLogWriter> log;
    if (!options.LogPath.empty()) {
        // Reports come from the reading thread or the log's flusher thread;
        // each is one fprintf, whole on standard error.
        TLogOpening opening = TLogWriter::Open(options.LogPath, [](const TLogEvent& event) {
            std::fprintf(stderr, "kv512-read: %s\n", DescribeLogEvent(event).c_str());
        });
        if (!opening.Writer) {
            std::cerr << "kv512-read: cannot open log " << options.LogPath << ": "
                      << DescribeLogError(opening.Error) << "\n";
            return 1;
        }
        log = std::move(opening.Writer);
    }

    int status = options.Hex ? ReadHex(options, log.get()) : RunDevice(options, log.get());
    if (log) {
        // Synced and closed after the device: every reading taken is in it.
        const TLogCounts counts = log->Close();
        if (status == 0 && (counts.Unwritten > 0 || counts.Unconfirmed > 0))
            status = 1;  // the log misses readings (the count is said above)
    }
    return status;
}
