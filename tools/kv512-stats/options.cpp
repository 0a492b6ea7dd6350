#include "options.h"

#include <cctype>
#include <charconv>
#include <cmath>

namespace kv512 {

const char* const StatsUsage =
    "Usage: kv512-stats [options] FILE...\n"
    "\n"
    "Statistics, drift and frequency stability of a recorded run. FILE is a\n"
    "CSV log (kv512-read --log, kv512-monitor --log), the JSON lines of\n"
    "kv512-read --json, or a plain column of frequencies in MHz (lines\n"
    "starting with # skipped; needs --tau0); the kind is told from the\n"
    "content. Several files are read as one run in time order; - is\n"
    "standard input. Malformed lines are reported with file and line and skipped.\n"
    "\n"
    "  --json              one JSON object instead of the text table\n"
    "  --nominal MHZ       nominal frequency: offset in ppm, and the reference of\n"
    "                      the fractional frequency (default: the mean)\n"
    "  --tau0 SECONDS      spacing of the readings (default: the median spacing\n"
    "                      of their times)\n"
    "  --taus SET          averaging factors m (tau = m * tau0) up to a quarter of\n"
    "                      the readings: octave (1, 2, 4, 8, ..., the default),\n"
    "                      decade (1, 2, 5, 10, 20, 50, ...) or all (slow for long runs)\n"
    "  --ignore-gaps       treat the whole run as evenly spaced instead of using\n"
    "                      its longest stretch without a gap (a spacing over twice tau0)\n"
    "  --plot FILE         also draw the run to FILE.png or FILE.svg (1200 x 800):\n"
    "                      fractional frequency against time with the drift line,\n"
    "                      and the deviations against tau on log-log axes\n"
    "  --help              this text\n"
    "  --version           the program's version\n"
    "  --                  the rest are files, even if they start with -\n"
    "\n"
    "Figures: ADEV (Allan), OADEV (overlapping Allan), MDEV (modified Allan),\n"
    "TDEV (time deviation, in seconds), HDEV (Hadamard), OHDEV (overlapping\n"
    "Hadamard), each with its number of terms and a 1-sigma error bar,\n"
    "deviation / sqrt(terms), as NIST Special Publication 1065 defines them.\n"
    "\n"
    "Exit codes: 0 when done, 1 if the input cannot be read or analysed (fewer\n"
    "than 3 usable readings) or the plot cannot be written, 2 for bad usage.\n";

namespace {

bool PositiveNumber(const std::string& text, double& v)
{
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    return !text.empty() && ec == std::errc() && end == text.data() + text.size() && std::isfinite(v) && v > 0;
}

bool EndsWith(const std::string& s, const std::string& tail)
{
    if (s.size() < tail.size())
        return false;
    for (std::size_t i = 0; i < tail.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(s[s.size() - tail.size() + i])) != tail[i])
            return false;
    return true;
}

}  // namespace

std::optional<std::string> ParseStatsOptions(const std::vector<std::string>& args, TStatsOptions& o)
{
    bool onlyFiles = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        std::string arg = args[i];
        if (onlyFiles || arg == "-" || !arg.starts_with("-")) {
            o.Files.push_back(arg);
            continue;
        }
        if (arg == "--") {
            onlyFiles = true;
            continue;
        }
        std::optional<std::string> inlineValue;
        if (const std::size_t eq = arg.find('='); arg.starts_with("--") && eq != std::string::npos) {
            inlineValue = arg.substr(eq + 1);
            arg.resize(eq);
        }
        const bool takesValue = arg == "--nominal" || arg == "--tau0" || arg == "--taus" || arg == "--plot";
        if (inlineValue && !takesValue)
            return arg + " takes no value";
        std::string value;
        if (takesValue) {
            if (inlineValue)
                value = *inlineValue;
            else if (i + 1 < args.size())
                value = args[++i];
            else
                return arg + " needs a value";
        }
        if (arg == "--help" || arg == "-h")
            o.Help = true;
        else if (arg == "--version")
            o.Version = true;
        else if (arg == "--json")
            o.Json = true;
        else if (arg == "--ignore-gaps")
            o.Analysis.IgnoreGaps = true;
        else if (arg == "--nominal") {
            double v = 0;
            if (!PositiveNumber(value, v))
                return "--nominal needs a frequency in MHz above 0, not \"" + value + "\"";
            o.Analysis.NominalMhz = v;
        } else if (arg == "--tau0") {
            double v = 0;
            if (!PositiveNumber(value, v))
                return "--tau0 needs a time in seconds above 0, not \"" + value + "\"";
            o.Analysis.Tau0 = v;
        } else if (arg == "--taus") {
            if (value == "octave")
                o.Analysis.Taus = TTauSet::Octave;
            else if (value == "decade")
                o.Analysis.Taus = TTauSet::Decade;
            else if (value == "all")
                o.Analysis.Taus = TTauSet::All;
            else
                return "--taus needs octave, decade or all, not \"" + value + "\"";
        } else if (arg == "--plot") {
            if (!EndsWith(value, ".png") && !EndsWith(value, ".svg"))
                return "--plot needs a file name ending in .png or .svg, not \"" + value + "\"";
            o.Plot = value;
        } else {
            return "unknown option " + arg;
        }
    }
    if (!o.Help && !o.Version && o.Files.empty())
        return "give at least one FILE (or - for standard input)";
    return std::nullopt;
}

}  // namespace kv512
