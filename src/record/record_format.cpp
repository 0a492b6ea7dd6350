#include "record_format.h"

#include <charconv>
#include <cmath>
#include <cstdio>

namespace kv512 {

namespace {

// RFC 4180: a field in double quotes, any quote inside doubled.
std::string Quoted(std::string_view field)
{
    std::string out = "\"";
    for (const char c : field) {
        if (c == '"')
            out += '"';
        out += c;
    }
    out += '"';
    return out;
}

} // namespace

std::string FormatUtcTime(TArrivalTime time)
{
    using namespace std::chrono;
    const auto day = floor<days>(time);
    const year_month_day date{day};
    const hh_mm_ss clock{time - day};
    char buf[48];
    const int n = std::snprintf(buf, sizeof buf, "%04d-%02u-%02uT%02d:%02d:%02d.%06lldZ",
                                static_cast<int>(date.year()), static_cast<unsigned>(date.month()),
                                static_cast<unsigned>(date.day()), static_cast<int>(clock.hours().count()),
                                static_cast<int>(clock.minutes().count()),
                                static_cast<int>(clock.seconds().count()),
                                static_cast<long long>(clock.subseconds().count()));
    return std::string(buf, static_cast<std::size_t>(n));
}

std::string FormatFrequencyMhz(float mhz)
{
    if (!std::isfinite(mhz))
        return {};
    char buf[32];
    const auto end = std::to_chars(buf, buf + sizeof buf, mhz).ptr;
    return std::string(buf, end);
}

std::string UnitName(UnitIndex unit) { return TrimRight(UnitLabel(unit)); }

std::string FormatCsvRecord(const TReadingRecord& record)
{
    const TMeasurement& m = record.Measurement;
    const TReading shown = ComposeReading(m.Frequency, m.Digits);
    std::string line = record.Arrived ? FormatUtcTime(*record.Arrived) : std::string();
    line += ',' + FormatFrequencyMhz(m.Frequency) + ',' + std::to_string(m.GateMs) + ','
          + std::to_string(m.Digits) + ',' + std::to_string(m.Prescaler) + ','
          + Quoted(DisplayText(shown.Cells)) + ',' + UnitName(shown.Unit);
    return line;
}

std::string FormatJsonRecord(const TReadingRecord& record)
{
    const TMeasurement& m = record.Measurement;
    const TReading shown = ComposeReading(m.Frequency, m.Digits);
    std::string frequency = FormatFrequencyMhz(m.Frequency);
    if (frequency.empty())
        frequency = "null";
    std::string json = "{";
    if (record.Arrived)
        json += "\"time_utc\":\"" + FormatUtcTime(*record.Arrived) + "\",";
    // The display text holds only digits, blanks and points: nothing to escape.
    json += "\"frequency_mhz\":" + frequency + ",\"gate_ms\":" + std::to_string(m.GateMs)
          + ",\"digits\":" + std::to_string(m.Digits) + ",\"prescaler\":" + std::to_string(m.Prescaler)
          + ",\"display\":\"" + DisplayText(shown.Cells) + "\",\"unit\":\"" + UnitName(shown.Unit) + "\"}";
    return json;
}

} // namespace kv512
