// A reading on standard output in the form chosen with --format. Pure
// computation: the caller writes the lines.
#pragma once

#include "output_options.h"
#include "reading_record.h"

#include <optional>
#include <string>
#include <string_view>

namespace kv512 {

class TReadingPrinter {
public:
    // `source` names the device in the line protocol's tag ("stdin" for --hex).
    // nullopt when the name cannot be written there (a control character).
    static std::optional<TReadingPrinter> Make(TOutputFormat format, std::string_view source);

    // The line that comes before the first reading (CSV's header), or empty.
    std::string Header() const;
    // One reading, without its line end.
    std::string Line(const TReadingRecord& record) const;

private:
    TReadingPrinter(TOutputFormat format, std::string escapedSource);
    TOutputFormat Format;
    std::string EscapedSource;
};

} // namespace kv512
