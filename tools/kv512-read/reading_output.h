// What kv512-read does with each reading: appends it to the log (--log),
// hands it to the publisher (--mqtt), prints it on standard output in the
// chosen form, and counts it against --count. Single-threaded: the reader's
// loop or the hex reader calls it.
#pragma once

#include "reading_record.h"

#include <cstdint>
#include <functional>
#include <iosfwd>
#include <string>

namespace kv512 {

class TLogWriter;

enum class TPrintFormat {
    Text,  // " 12.5000 MHz  1/1  B: 1.0 sek"
    Json,  // one object per line, "time_utc" first when the reading has one
    Csv,   // the log's lines, the header first
    Influx,  // the line protocol of time-series databases (influx_line.h)
    Nothing, // --quiet
};

class TReadingOutput {
public:
    // `log` may be null; `limit` 0 takes readings without end.
    TReadingOutput(std::ostream& out, TPrintFormat format, TLogWriter* log, std::uint64_t limit);

    // The device's name for the line protocol's tag, escaped (EscapeInfluxTag).
    void SetSource(std::string escapedSource) { Source = std::move(escapedSource); }
    // Called with every reading, after the log and before printing.
    void SetPublisher(std::function<void(const TReadingRecord&)> publish) { Publish = std::move(publish); }

    // Before the first reading: the CSV header, when printing CSV.
    void Begin();

    // Logs and prints one reading, each line flushed at once. Returns false
    // once no more are wanted: the count is reached or the output failed.
    bool Take(const TReadingRecord& record);

    std::uint64_t Taken() const { return Count; }
    bool CountReached() const { return Limit > 0 && Count >= Limit; }

private:
    std::ostream& Out;
    const TPrintFormat Format;
    TLogWriter* const Log;
    const std::uint64_t Limit;
    std::uint64_t Count = 0;
    std::string Source = "stdin";
    std::function<void(const TReadingRecord&)> Publish;
};

} // namespace kv512
