#include "readings.h"

#include "csv.h"
#include "huge_pages.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <numeric>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace kv512 {
namespace {

std::string_view Trim(std::string_view s)
{
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
        s.remove_suffix(1);
    return s;
}

// A whole field as a number; "nan" and "inf" read as non-finite numbers.
bool ParseDouble(std::string_view s, double& v)
{
    if (!s.empty() && s.front() == '+')
        s.remove_prefix(1);
    if (s.empty())
        return false;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    return ec == std::errc() && end == s.data() + s.size();
}

bool StartsWithUtcTime(std::string_view line)
{
    const std::size_t comma = line.find(',');
    int64_t us = 0;
    return comma != std::string_view::npos && ParseUtcTime(line.substr(0, comma), us);
}

// A minimal reader for one flat JSON object per line: string, number, null,
// true and false values. Only what the analysis needs is kept.
class TJsonLine {
public:
    explicit TJsonLine(std::string_view s) : S(s) {}

    bool Parse(std::string& error)
    {
        Blank();
        if (!Take('{'))
            return Fail(error, "not a JSON object");
        Blank();
        if (Take('}'))
            return End(error);
        for (;;) {
            std::string key;
            Blank();
            if (!String(key))
                return Fail(error, "a key is not a string");
            Blank();
            if (!Take(':'))
                return Fail(error, "no ':' after a key");
            Blank();
            if (!Value(key))
                return Fail(error, "bad value for " + Quoted(key));
            Blank();
            if (Take(','))
                continue;
            if (Take('}'))
                return End(error);
            return Fail(error, "no ',' or '}' after a value");
        }
    }

    bool HasTime = false, HasFrequency = false, FrequencyNull = false;
    std::string Time;
    double Frequency = 0;
    uint32_t GateMs = 0;  // 0: not given

private:
    bool End(std::string& error)
    {
        Blank();
        return At == S.size() || Fail(error, "text after the object");
    }
    static bool Fail(std::string& error, std::string why)
    {
        error = std::move(why);
        return false;
    }
    void Blank()
    {
        while (At < S.size() && (S[At] == ' ' || S[At] == '\t' || S[At] == '\r'))
            ++At;
    }
    bool Take(char c)
    {
        if (At < S.size() && S[At] == c) {
            ++At;
            return true;
        }
        return false;
    }
    bool String(std::string& out)
    {
        if (!Take('"'))
            return false;
        while (At < S.size()) {
            const char c = S[At++];
            if (c == '"')
                return true;
            if (c == '\\') {
                if (At >= S.size())
                    return false;
                const char e = S[At++];
                switch (e) {
                case '"':
                case '\\':
                case '/': out += e; break;
                case 'b': out += '\b'; break;
                case 'f': out += '\f'; break;
                case 'n': out += '\n'; break;
                case 'r': out += '\r'; break;
                case 't': out += '\t'; break;
                case 'u':
                    // Kept as written: no field the analysis reads needs it.
                    if (At + 4 > S.size())
                        return false;
                    for (int k = 0; k < 4; ++k)
                        if (!std::isxdigit(static_cast<unsigned char>(S[At + k])))
                            return false;
                    out += "\\u";
                    out += S.substr(At, 4);
                    At += 4;
                    break;
                default: return false;
                }
            } else if (static_cast<unsigned char>(c) < 0x20) {
                return false;
            } else {
                out += c;
            }
        }
        return false;
    }
    bool Literal(std::string_view word)
    {
        if (S.substr(At, word.size()) != word)
            return false;
        At += word.size();
        return true;
    }
    bool Value(const std::string& key)
    {
        if (At >= S.size())
            return false;
        if (S[At] == '"') {
            std::string text;
            if (!String(text))
                return false;
            if (key == "time_utc") {
                HasTime = true;
                Time = std::move(text);
            } else if (key == "frequency_mhz") {
                return false;  // a number or null, never text
            }
            return true;
        }
        if (Literal("null")) {
            if (key == "frequency_mhz")
                HasFrequency = FrequencyNull = true;
            return key != "time_utc";
        }
        if (Literal("true") || Literal("false"))
            return key != "time_utc" && key != "frequency_mhz";
        const std::size_t start = At;
        while (At < S.size() && std::strchr("+-0123456789.eE", S[At]))
            ++At;
        double v = 0;
        const std::string_view number = S.substr(start, At - start);
        if (number.empty() || number.front() == '+')
            return false;
        const auto [end, ec] = std::from_chars(number.data(), number.data() + number.size(), v);
        if (ec != std::errc() || end != number.data() + number.size())
            return false;
        if (key == "frequency_mhz") {
            HasFrequency = true;
            Frequency = v;
        }
        if (key == "gate_ms" && v > 0 && v < 4e9 && v == std::floor(v))
            GateMs = uint32_t(v);
        return key != "time_utc";
    }

    std::string_view S;
    std::size_t At = 0;
};

}  // namespace

std::string Quoted(std::string_view field)
{
    std::string quoted = "\"";
    if (field.size() <= MaxFieldShown) {
        quoted += field;
        quoted += '"';
        return quoted;
    }
    quoted += field.substr(0, MaxFieldShown);
    quoted += "...\" (";
    quoted += std::to_string(field.size());
    quoted += " characters)";
    return quoted;
}

TReadingParser::TReadingParser(std::string name, TReadings& out, TInputNotes& notes)
    : Name(std::move(name)),
      Out(out),
      Notes(notes)
{}

TReadingParser::TReadingParser(std::string name, TReadings& out, TInputNotes& notes, TInputKind kind)
    : TReadingParser(std::move(name), out, notes)
{
    Kind_ = kind;
}

void TReadingParser::Malformed(const std::string& reason)
{
    ++Notes.MalformedLines;
    if (Notes.LineMessages.size() < TInputNotes::MaxLineMessages)
        Notes.LineMessages.push_back(Name + ":" + std::to_string(LineNumber) + ": " + reason + "; line skipped");
}

void TReadingParser::Add(int64_t timeUs, double mhz, uint32_t gateMs)
{
    if (!std::isfinite(mhz)) {
        ++Notes.NonFiniteReadings;
        if (Notes.LineMessages.size() < TInputNotes::MaxLineMessages)
            Notes.LineMessages.push_back(Name + ":" + std::to_string(LineNumber)
                                         + ": no finite frequency; reading skipped");
        return;
    }
    // A counter measures no negative frequency: a sign of a damaged or foreign
    // file. A plain column may hold fractional frequencies or phase, which can
    // be negative: the analysis checks those as a whole.
    if (mhz < 0 && Kind_ != TInputKind::Column) {
        ++Notes.NegativeReadings;
        if (Notes.LineMessages.size() < TInputNotes::MaxLineMessages)
            Notes.LineMessages.push_back(Name + ":" + std::to_string(LineNumber)
                                         + ": negative frequency; reading skipped");
        return;
    }
    Out.FrequencyMhz.push_back(mhz);
    if (Kind_ != TInputKind::Column) {
        Out.TimeUs.push_back(timeUs);
        Out.GateMs.push_back(gateMs);
    }
}

void TReadingParser::Line(std::string_view line)
{
    ++LineNumber;
    if (!line.empty() && line.back() == '\r')
        line.remove_suffix(1);
    const std::string_view trimmed = Trim(line);
    if (trimmed.empty())
        return;
    if (Kind_ == TInputKind::Unknown) {
        if (trimmed.front() == '#')
            return;
        if (trimmed == CsvHeader) {
            Kind_ = TInputKind::Csv;
            return;
        }
        if (trimmed.front() == '{')
            Kind_ = TInputKind::JsonLines;
        else if (StartsWithUtcTime(trimmed))
            Kind_ = TInputKind::Csv;
        else
            Kind_ = TInputKind::Column;
    }
    switch (Kind_) {
    case TInputKind::Csv: ParseCsv(line); break;
    case TInputKind::JsonLines: ParseJson(trimmed); break;
    case TInputKind::Column: ParseColumn(trimmed); break;
    case TInputKind::Unknown: break;
    }
}

void TReadingParser::ParseCsv(std::string_view line)
{
    if (line == CsvHeader)
        return;  // a second header: logs joined with cat
    std::vector<std::string> fields;
    if (!SplitCsvRecord(line, fields))
        return Malformed("bad CSV quoting");
    if (fields.size() != CsvColumnCount)
        return Malformed("expected " + std::to_string(CsvColumnCount) + " CSV fields, found "
                         + std::to_string(fields.size()));
    int64_t us = 0;
    if (!ParseUtcTime(fields[0], us))
        return Malformed("time_utc " + Quoted(fields[0]) + " is not an ISO 8601 UTC time");
    // The gate: a whole number of ms, or unknown (0).
    uint32_t gate = 0;
    if (const std::string& g = fields[2]; !g.empty()) {
        const auto [end, ec] = std::from_chars(g.data(), g.data() + g.size(), gate);
        if (ec != std::errc() || end != g.data() + g.size())
            gate = 0;
    }
    if (fields[1].empty())
        return Add(us, NAN, gate);
    double mhz = 0;
    if (!ParseDouble(fields[1], mhz))
        return Malformed("frequency_mhz " + Quoted(fields[1]) + " is not a number");
    Add(us, mhz, gate);
}

void TReadingParser::ParseJson(std::string_view line)
{
    TJsonLine json(line);
    std::string error;
    if (!json.Parse(error))
        return Malformed(error);
    if (!json.HasTime)
        return Malformed("no \"time_utc\" (readings without times: give a plain column with --tau0)");
    int64_t us = 0;
    if (!ParseUtcTime(json.Time, us))
        return Malformed("time_utc " + Quoted(json.Time) + " is not an ISO 8601 UTC time");
    if (!json.HasFrequency)
        return Malformed("no \"frequency_mhz\"");
    Add(us, json.FrequencyNull ? NAN : json.Frequency, json.GateMs);
}

void TReadingParser::ParseColumn(std::string_view line)
{
    if (line.front() == '#')
        return;
    double mhz = 0;
    if (!ParseDouble(line, mhz))
        return Malformed("not a number");
    Add(0, mhz);
}

namespace {

// Lines from `read` (which fills a buffer, says how much it got, and false
// with the reason when reading fails; less than the buffer at the end).
template <typename TRead>
bool ReadLines(TRead&& read, TReadingParser& parser, std::string& error)
{
    constexpr std::size_t Chunk = 1 << 20;
    std::vector<char> buffer(Chunk);
    std::string carry;
    for (;;) {
        std::size_t got = 0;
        if (!read(buffer.data(), buffer.size(), got, error))
            return false;
        std::string_view data(buffer.data(), got);
        while (!data.empty()) {
            const std::size_t nl = data.find('\n');
            if (nl == std::string_view::npos) {
                carry.append(data);
                break;
            }
            if (carry.empty()) {
                parser.Line(data.substr(0, nl));
            } else {
                carry.append(data.substr(0, nl));
                parser.Line(carry);
                carry.clear();
            }
            data.remove_prefix(nl + 1);
        }
        if (got < buffer.size())
            break;
    }
    if (!carry.empty())
        parser.Line(carry);
    return true;
}

// The bytes [from, to) of a file.
bool ReadRange(int fd, std::size_t from, std::size_t to, TReadingParser& parser, std::string& error)
{
    auto read = [&](char* buffer, std::size_t capacity, std::size_t& got, std::string& why) {
        got = 0;
        while (got < capacity && from < to) {
            const ssize_t n = pread(fd, buffer + got, std::min(capacity - got, to - from), off_t(from));
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0) {
                why = std::strerror(errno);
                return false;
            }
            if (n == 0)
                break;  // shorter than it was: the end
            got += std::size_t(n);
            from += std::size_t(n);
        }
        return true;
    };
    return ReadLines(read, parser, error);
}

bool NothingSaid(const TInputNotes& notes)
{
    return notes.LineMessages.empty() && notes.MalformedLines == 0 && notes.NonFiniteReadings == 0
        && notes.NegativeReadings == 0 && notes.DuplicateReadings == 0 && notes.Notes.empty();
}

// Appends `from` to `to` a few megabytes at a time, giving back the pages of
// `from` already copied: the two are never both held whole.
void MoveOnto(std::vector<double>& from, std::vector<double>& to)
{
    constexpr std::size_t Piece = (std::size_t(4) << 20) / sizeof(double);
    to.reserve(to.size() + from.size());
    for (std::size_t at = 0; at < from.size(); at += Piece) {
        const std::size_t count = std::min(Piece, from.size() - at);
        to.insert(to.end(), from.begin() + std::ptrdiff_t(at), from.begin() + std::ptrdiff_t(at + count));
        ReleasePages(from.data() + at, count * sizeof(double));
    }
    from = {};
}

}  // namespace

bool ReadStream(std::FILE* in, TReadingParser& parser, std::string& error)
{
    auto read = [&](char* buffer, std::size_t capacity, std::size_t& got, std::string& why) {
        got = std::fread(buffer, 1, capacity, in);
        if (got < capacity && std::ferror(in)) {
            why = std::strerror(errno);
            return false;
        }
        return true;
    };
    return ReadLines(read, parser, error);
}

bool ReadFileInHalves(int fd, std::size_t size, TReadingParser& parser, std::string& error)
{
    // The second half starts after the first line end past the middle.
    std::size_t split = size;
    char look[4096];
    for (std::size_t at = size / 2; at < size && split == size;) {
        const ssize_t n = pread(fd, look, std::min(sizeof look, size - at), off_t(at));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        if (const void* nl = std::memchr(look, '\n', std::size_t(n)))
            split = at + std::size_t(static_cast<const char*>(nl) - look) + 1;
        at += std::size_t(n);
    }
    if (split >= size)
        return ReadRange(fd, 0, size, parser, error);
    TReadings second;
    second.FrequencyMhz.reserve((size - split) / 8);  // address space only until used
    AdviseHugePages(second.FrequencyMhz.data(), second.FrequencyMhz.capacity() * sizeof(double));
    TInputNotes secondNotes;
    TReadingParser secondParser("", second, secondNotes, TInputKind::Column);
    std::string secondError;
    bool secondOk = false;
    std::thread reader([&] { secondOk = ReadRange(fd, split, size, secondParser, secondError); });
    const bool firstOk = ReadRange(fd, 0, split, parser, error);
    reader.join();
    if (!firstOk)
        return false;
    if (secondOk && parser.Kind() == TInputKind::Column && NothingSaid(secondNotes)) {
        MoveOnto(second.FrequencyMhz, parser.Output().FrequencyMhz);
        return true;
    }
    second = {};
    return ReadRange(fd, split, size, parser, error);
}

bool ReadInputs(const std::vector<std::string>& paths, TReadings& out, TInputNotes& notes, std::string& error)
{
    bool anyTimed = false, anyColumn = false;
    std::string columnFile, timedFile;
    struct TSpan {
        std::string Name;
        int64_t First, Last;  // a file's times are not always in order: its first and last line
    };
    std::vector<TSpan> spans;
    for (const std::string& path : paths) {
        const bool isStdin = path == "-";
        const std::string name = isStdin ? "standard input" : path;
        std::FILE* in = isStdin ? stdin : std::fopen(path.c_str(), "rb");
        if (!in) {
            error = "cannot open " + path + ": " + std::strerror(errno);
            return false;
        }
        TReadings one;
        struct stat info {};
        if (fstat(fileno(in), &info) == 0 && S_ISREG(info.st_mode)) {
            // Address space only until used; a plain column touches none of
            // the times and gates.
            one.FrequencyMhz.reserve(std::size_t(info.st_size / 8));
            one.TimeUs.reserve(std::size_t(info.st_size / 8));
            one.GateMs.reserve(std::size_t(info.st_size / 8));
            AdviseHugePages(one.FrequencyMhz.data(), one.FrequencyMhz.capacity() * sizeof(double));
            AdviseHugePages(one.TimeUs.data(), one.TimeUs.capacity() * sizeof(int64_t));
        }
        TReadingParser parser(name, one, notes);
        std::string why;
        const bool inHalves = !isStdin && S_ISREG(info.st_mode) && std::size_t(info.st_size) >= ReadInHalvesFrom
                           && std::thread::hardware_concurrency() > 1;
        const bool ok = inHalves ? ReadFileInHalves(fileno(in), std::size_t(info.st_size), parser, why)
                                 : ReadStream(in, parser, why);
        if (!isStdin)
            std::fclose(in);
        if (!ok) {
            error = "cannot read " + name + ": " + why;
            return false;
        }
        if (parser.Kind() == TInputKind::Column) {
            anyColumn = true;
            columnFile = name;
        } else if (parser.Kind() != TInputKind::Unknown) {
            anyTimed = true;
            timedFile = name;
        }
        if (anyColumn && anyTimed) {
            error = columnFile + " is a plain column without times but " + timedFile
                  + " has times: analyse them separately";
            return false;
        }
        if (one.Timed())
            spans.push_back({name, one.TimeUs.front(), one.TimeUs.back()});
        if (out.FrequencyMhz.empty()) {
            out = std::move(one);
        } else {
            out.FrequencyMhz.insert(out.FrequencyMhz.end(), one.FrequencyMhz.begin(), one.FrequencyMhz.end());
            out.TimeUs.insert(out.TimeUs.end(), one.TimeUs.begin(), one.TimeUs.end());
            out.GateMs.insert(out.GateMs.end(), one.GateMs.begin(), one.GateMs.end());
        }
    }
    if (out.Timed() && !std::is_sorted(out.TimeUs.begin(), out.TimeUs.end())) {
        std::vector<std::size_t> order(out.Count());
        std::iota(order.begin(), order.end(), std::size_t{0});
        std::stable_sort(order.begin(), order.end(),
                         [&](std::size_t a, std::size_t b) { return out.TimeUs[a] < out.TimeUs[b]; });
        TReadings sorted;
        sorted.FrequencyMhz.reserve(out.Count());
        sorted.TimeUs.reserve(out.Count());
        for (std::size_t i : order) {
            sorted.FrequencyMhz.push_back(out.FrequencyMhz[i]);
            sorted.TimeUs.push_back(out.TimeUs[i]);
            sorted.GateMs.push_back(out.GateMs[i]);
        }
        out = std::move(sorted);
        notes.Notes.push_back("the readings were not in time order: sorted by their times");
    }
    // Files whose times overlap: the same run given twice, or logs of two
    // programs that ran at once.
    for (std::size_t a = 0; a < spans.size(); ++a)
        for (std::size_t b = a + 1; b < spans.size(); ++b) {
            const int64_t from =
                std::max(std::min(spans[a].First, spans[a].Last), std::min(spans[b].First, spans[b].Last));
            const int64_t to =
                std::min(std::max(spans[a].First, spans[a].Last), std::max(spans[b].First, spans[b].Last));
            if (from <= to)
                notes.Notes.push_back(spans[a].Name + " and " + spans[b].Name + " overlap in time, from "
                                      + FormatUtcTime(from) + " to " + FormatUtcTime(to));
        }
    // The same reading twice (same time, same value) counts once.
    if (out.Timed()) {
        std::size_t kept = 0;
        for (std::size_t i = 0; i < out.Count(); ++i) {
            if (kept > 0 && out.TimeUs[i] == out.TimeUs[kept - 1] && out.FrequencyMhz[i] == out.FrequencyMhz[kept - 1])
                continue;
            out.TimeUs[kept] = out.TimeUs[i];
            out.FrequencyMhz[kept] = out.FrequencyMhz[i];
            out.GateMs[kept] = out.GateMs[i];
            ++kept;
        }
        if (const std::size_t dropped = out.Count() - kept; dropped > 0) {
            notes.DuplicateReadings = dropped;
            notes.Notes.push_back(std::to_string(dropped) + (dropped == 1 ? " reading was" : " readings were")
                                  + " there twice (the same time and value): counted once");
            out.TimeUs.resize(kept);
            out.FrequencyMhz.resize(kept);
            out.GateMs.resize(kept);
        }
    }
    return true;
}

}  // namespace kv512
