// Reading recorded runs: our CSV log, kv512-read's JSON lines, or a plain
// column of frequencies in MHz. Each file's kind is told from its content.
// Pure computation apart from reading the files; no Qt.
#pragma once

#include "utc_time.h"  // the times of a run: ParseUtcTime, FormatUtcTime

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace kv512 {

// The readings of one run. Times are microseconds since 1970-01-01 UTC;
// a plain column has no times (TimeUs is empty) and is spaced by --tau0.
struct TReadings {
    std::vector<double> FrequencyMhz;
    std::vector<int64_t> TimeUs;
    // The gate time of each timed reading in ms, 0 where the log does not
    // say (empty for a plain column).
    std::vector<uint32_t> GateMs;

    bool Timed() const { return !TimeUs.empty(); }
    std::size_t Count() const { return FrequencyMhz.size(); }
};

// What was said about the input: each malformed line with its file and line
// number (only the first MaxLineMessages are kept, all are counted), and
// notes such as readings skipped for a non-finite frequency.
struct TInputNotes {
    static constexpr std::size_t MaxLineMessages = 20;
    std::vector<std::string> LineMessages;
    std::size_t MalformedLines = 0;
    std::size_t NonFiniteReadings = 0;
    std::size_t NegativeReadings = 0;   // skipped: a counter measures none
    std::size_t DuplicateReadings = 0;  // the same time and value again: counted once
    std::vector<std::string> Notes;
};

enum class TInputKind { Unknown, Csv, JsonLines, Column };

// A field from the input as messages show it: quoted, and cut to its first
// MaxFieldShown characters with its length when longer.
inline constexpr std::size_t MaxFieldShown = 80;
std::string Quoted(std::string_view field);

// Parses one file's lines in order. The file's kind is settled by its first
// line that is neither blank nor a '#' comment: the CSV header (or a line
// that starts with an ISO 8601 time and a comma) makes it CSV, a '{' makes it
// JSON lines, anything else a plain column.
class TReadingParser {
public:
    TReadingParser(std::string name, TReadings& out, TInputNotes& notes);
    // A parser for the rest of a file whose kind is already known (its line
    // numbers count from where it starts).
    TReadingParser(std::string name, TReadings& out, TInputNotes& notes, TInputKind kind);

    void Line(std::string_view line);  // without its line end
    TInputKind Kind() const { return Kind_; }
    TReadings& Output() { return Out; }

private:
    void Malformed(const std::string& reason);
    void ParseCsv(std::string_view line);
    void ParseJson(std::string_view line);
    void ParseColumn(std::string_view line);
    void Add(int64_t timeUs, double mhz, uint32_t gateMs = 0);

    std::string Name;
    TReadings& Out;
    TInputNotes& Notes;
    TInputKind Kind_ = TInputKind::Unknown;
    std::size_t LineNumber = 0;
};

// Reads one open stream to its end through a parser. Returns false (with
// the reason in error) when reading fails.
bool ReadStream(std::FILE* in, TReadingParser& parser, std::string& error);

// Reads a regular file of `size` bytes through a parser, its second half
// parsed on a thread of its own meanwhile as a plain column: kept when the
// first half turns out to be a plain column and the second had nothing to
// say (no malformed line, no skipped reading), read again through the
// parser otherwise, so that every message and line number is as a reading
// through would give them. Returns false (with the reason) when reading fails.
bool ReadFileInHalves(int fd, std::size_t size, TReadingParser& parser, std::string& error);
// The least size worth reading in halves.
inline constexpr std::size_t ReadInHalvesFrom = std::size_t(8) << 20;

// Reads the files in the order given ("-" is standard input) into one run.
// Timed readings from several files are put in time order (and a note says
// so when they were not); files whose times overlap are noted, and a
// reading there twice (the same time and value) is kept once and counted. A file that cannot be read, or timed files mixed
// with a plain column, is an error: returns false with the reason.
bool ReadInputs(const std::vector<std::string>& paths, TReadings& out, TInputNotes& notes, std::string& error);

}  // namespace kv512
