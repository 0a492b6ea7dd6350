// Everything kv512-stats reports about one run: counts and times, gaps,
// plain statistics, the drift, and the stability table. No Qt.
//
// Choices made here:
//   - tau0 is the median spacing of the readings' times unless given; for
//     an even number of spacings, the mean of the two middle ones;
//   - a gap is a spacing over 1.5 tau0 (GapSpacing); stability is computed over the
//     whole run with the gaps left as gaps: every sum leaves out the terms
//     that would reach across one (stability.h), and the report says what
//     each gap cost. On request, over the longest stretch without a gap
//     (the first, if several are as long), or over the whole run taken as
//     evenly spaced (gaps ignored);
//   - statistics and the drift use every reading; the drift is fitted by
//     least squares against the readings' own times (i * tau0 for a plain
//     column), and its residual standard deviation divides by N - 2;
//   - the fractional frequency is y = (f - reference) / reference, the
//     reference being the nominal frequency when given, else the mean; a
//     column of fractional frequencies or of time errors (phase) is taken as
//     it is, and a frequency column whose mean lies within its own standard
//     deviation of zero is refused (it is most likely fractional already);
//   - intervals: noise identified per tau, effective degrees of freedom per
//     deviation, chi-squared bounds at the confidence asked for.
#pragma once

#include "intervals.h"
#include "readings.h"
#include "stability.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kv512 {

// What a column of values holds.
enum class TQuantity {
    Frequency,   // frequencies in MHz (logs are always this)
    Fractional,  // fractional frequency y, dimensionless
    Phase,       // time error x, seconds
};

struct TAnalysisOptions {
    TQuantity Input = TQuantity::Frequency;
    std::optional<double> NominalMhz;
    std::optional<double> Tau0;  // seconds
    TTauSet Taus = TTauSet::Octave;
    std::vector<std::size_t> Factors;  // explicit averaging factors: override Taus
    TKindSet Kinds = TKindSet::Classic();
    double Confidence = OneSigmaConfidence;
    bool BiasCorrect = false;
    bool RemoveDrift = false;     // the least-squares line taken out before the stability
    bool IgnoreGaps = false;      // the whole run taken as evenly spaced
    bool LongestStretch = false;  // only the longest stretch without a gap
    // Readings further than OutlierK times the median absolute deviation
    // (scaled to a standard deviation: 1.4826 MAD) from the median are
    // removed before everything else; 0: none.
    double OutlierK = 0;
    // Told the factors and readings before the table (done 0), then how far
    // it has come (TStability::Table).
    TStability::TProgress Progress;
};

struct TAnalysis {
    TQuantity Input = TQuantity::Frequency;
    TKindSet Kinds;
    double Confidence = OneSigmaConfidence;
    bool BiasCorrect = false;
    bool DriftRemoved = false;
    std::size_t Count = 0;
    bool Timed = false;
    int64_t FirstUs = 0, LastUs = 0;  // when timed
    double SpanS = 0;                 // last time minus first, or (N - 1) * tau0
    double Tau0 = 0;
    bool Tau0Given = false;

    // The outlier screen: the limit |value - median| it applied (in the
    // input's unit) and the readings it removed, by their place in the run.
    struct TOutlier {
        std::size_t Index = 0;  // from 0, in the run as read
        int64_t TimeUs = 0;     // when timed
        double Value = 0;
    };
    double OutlierK = 0, OutlierMedian = 0, OutlierLimit = 0;
    std::vector<TOutlier> Outliers;

    std::size_t Gaps = 0;
    double LongestGapS = 0;
    std::size_t StretchBegin = 0, StretchCount = 0;  // the readings the stability uses
    bool StretchIsWholeRun = true;
    // The whole run with its gaps left as gaps (terms across them left out).
    bool GapsLeftOut = false;

    // Each gap, in order. TermsLost (while gaps are left out, for the first
    // MaxGapsCosted gaps): per row of Stability, the terms of each figure
    // that would reach across this gap (TermsAcrossGap).
    struct TGap {
        std::size_t After = 0;  // readings before it
        int64_t FromUs = 0, ToUs = 0;
        std::size_t Missing = 0;  // readings missing: the spacing over tau0, less one
        std::vector<std::array<std::size_t, KindCount>> TermsLost;
    };
    static constexpr std::size_t MaxGapsCosted = 200;
    // The JSON lists this many gaps at most (a log of single readings
    // between pauses would otherwise make a report larger than the log).
    static constexpr std::size_t MaxGapsListed = 10000;
    std::vector<TGap> GapList;

    // In the input's unit: MHz, fractional or seconds.
    double MeanMhz = 0, StdDevMhz = 0, MinMhz = 0, MaxMhz = 0;
    std::optional<double> NominalMhz;
    std::optional<double> OffsetPpm;
    double ReferenceMhz = 0;

    // Least-squares line f(t) = MeanMhz + DriftMhzPerS * (t - MeanTimeS),
    // t in seconds from the first reading.
    double DriftMhzPerS = 0;
    double MeanTimeS = 0;
    double DriftHzPerS = 0;
    double DriftFractionalPerDay = 0;
    double ResidualStdDevHz = 0;

    // With --bias-correct and Theo1: TheoBR's ratio (TheoBiasRatio), NaN
    // when the run is too short for it or, with TheoBiasDeclined, too long.
    double TheoBias = TDeviation::NaN;
    bool TheoBiasDeclined = false;
    double TheoBiasSteps = 0;

    // The counter's gate when every reading gives the same one (0: unknown),
    // and the ratio r of the readings' spacing (tau0) to it: r > 1 is dead
    // time between gates.
    double GateS = 0;
    double DeadTimeRatio = 0;

    std::size_t Intervals = 0;  // frequency intervals the stability uses (N)
    std::vector<TStabilityRow> Stability;
};

// A gap is a spacing of the readings' times over this many tau0: one lost
// reading makes twice tau0, which the times' jitter (a few hundredths of
// tau0 when read at 300 baud) does not come near; 2 would catch a single
// lost reading only when its neighbours happen to be late.
constexpr double GapSpacing = 1.5;

// TheoBR's ratio is computed up to this many inner steps (a few seconds:
// runs up to about 12,000 readings).
constexpr double TheoBiasWorkLimit = 2e9;

// Barnes' bias function B2(r, mu): the two-sample variance of averages
// tau long whose starts are r tau apart, over that for r = 1, for noise
// with sigma^2(tau) ~ tau^mu; mu = -1 white FM, +1 random-walk FM (flicker
// FM, mu = 0, is not given here: NaN).
double BarnesB2(double r, int mu);

// Keeps the readings of one gate time, in place (a run of ten million is
// not copied). A log that mixes gate times is refused unless gateMs picks
// one of them: the error gives the count of readings of each gate and the
// option to choose. A plain column has no gates.
bool SelectGate(TReadings& readings, std::optional<uint32_t> gateMs, std::string& error);

// Seconds from the first reading: from the times, or i * tau0.
double SecondsFromStart(const TReadings& readings, std::size_t i, double tau0);

// Median of the spacings of rising times, in seconds (0 for fewer than 2).
double MedianSpacing(const std::vector<int64_t>& timeUs);

// Returns false with the reason when the run cannot be analysed: fewer than
// three readings, times that do not advance, a reference of zero.
bool Analyze(const TReadings& readings, const TAnalysisOptions& options, TAnalysis& out, std::string& error);
// The same, taking the readings' frequencies for the stability's phase, so
// that a long run is held once: readings keeps its times and gates but no
// frequencies.
bool Analyze(TReadings&& readings, const TAnalysisOptions& options, TAnalysis& out, std::string& error);

}  // namespace kv512
