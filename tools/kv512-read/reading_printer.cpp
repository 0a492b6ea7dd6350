#include "reading_printer.h"

#include "influx_line.h"
#include "readout.h"
#include "record_format.h"

namespace kv512 {

std::optional<TReadingPrinter> TReadingPrinter::Make(TOutputFormat format, std::string_view source)
{
    std::optional<std::string> escaped = EscapeInfluxTag(source);
    if (!escaped) {
        if (format == TOutputFormat::Influx)
            return std::nullopt;
        escaped.emplace();
    }
    return TReadingPrinter(format, std::move(*escaped));
}

TReadingPrinter::TReadingPrinter(TOutputFormat format, std::string escapedSource)
    : Format(format)
    , EscapedSource(std::move(escapedSource))
{
}

std::string TReadingPrinter::Header() const
{
    return Format == TOutputFormat::Csv ? std::string(CsvHeader) : std::string();
}

std::string TReadingPrinter::Line(const TReadingRecord& record) const
{
    switch (Format) {
    case TOutputFormat::Json: return FormatJsonRecord(record);
    case TOutputFormat::Csv: return FormatCsvRecord(record);
    case TOutputFormat::Influx: return FormatInfluxLine(record.Measurement, EscapedSource, record.Arrived);
    case TOutputFormat::Text: break;
    }
    return FormatReadingLine(record.Measurement);
}

} // namespace kv512
