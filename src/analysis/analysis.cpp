#include "analysis.h"

#include "compensated_sum.h"
#include "four_lanes.h"
#include "gap_terms.h"
#include "total.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <thread>

namespace kv512 {

double SecondsFromStart(const TReadings& readings, std::size_t i, double tau0)
{
    return readings.Timed() ? double(readings.TimeUs[i] - readings.TimeUs[0]) * 1e-6 : double(i) * tau0;
}

double MedianSpacing(const std::vector<int64_t>& t)
{
    if (t.size() < 2)
        return 0;
    std::vector<int64_t> spacing(t.size() - 1);
    for (std::size_t i = 1; i < t.size(); ++i)
        spacing[i - 1] = t[i] - t[i - 1];
    const std::size_t half = spacing.size() / 2;
    std::nth_element(spacing.begin(), spacing.begin() + half, spacing.end());
    double median = double(spacing[half]);
    if (spacing.size() % 2 == 0) {
        const int64_t below = *std::max_element(spacing.begin(), spacing.begin() + half);
        median = (median + double(below)) / 2;
    }
    return median * 1e-6;
}

namespace {

// The gaps, and the longest stretch without one (used on request).
void FindGaps(const TReadings& r, bool longestStretch, TAnalysis& a)
{
    a.StretchBegin = 0;
    a.StretchCount = r.Count();
    if (!r.Timed())
        return;
    const double limitUs = GapSpacing * a.Tau0 * 1e6;
    std::size_t begin = 0;
    std::size_t bestBegin = 0, bestCount = 0;
    for (std::size_t i = 1; i <= r.Count(); ++i) {
        const bool gap = i < r.Count() && double(r.TimeUs[i] - r.TimeUs[i - 1]) > limitUs;
        if (gap) {
            ++a.Gaps;
            const double spacingS = double(r.TimeUs[i] - r.TimeUs[i - 1]) * 1e-6;
            a.LongestGapS = std::max(a.LongestGapS, spacingS);
            const double missing = std::max(1.0, std::round(spacingS / a.Tau0) - 1);
            a.GapList.push_back({i, r.TimeUs[i - 1], r.TimeUs[i], std::size_t(missing), {}});
        }
        if (gap || i == r.Count()) {
            if (i - begin > bestCount) {
                bestBegin = begin;
                bestCount = i - begin;
            }
            begin = i;
        }
    }
    if (a.Gaps > 0 && longestStretch) {
        a.StretchBegin = bestBegin;
        a.StretchCount = bestCount;
        a.StretchIsWholeRun = false;
    }
}

// What each gap costs each figure of the table, in terms.
void CostGaps(TAnalysis& a, const std::vector<std::pair<std::size_t, std::size_t>>& stretches)
{
    const std::size_t costed = std::min(a.GapList.size(), TAnalysis::MaxGapsCosted);
    for (std::size_t g = 0; g < costed; ++g) {
        const std::size_t before = stretches[g].second - stretches[g].first;
        const std::size_t after = stretches[g + 1].second - stretches[g + 1].first;
        TAnalysis::TGap& gap = a.GapList[g];
        gap.TermsLost.assign(a.Stability.size(), {});
        for (std::size_t row = 0; row < a.Stability.size(); ++row)
            for (TKind k : AllKinds)
                if (a.Stability[row][k].Present)
                    gap.TermsLost[row][std::size_t(k)] =
                        TermsAcrossGap(k, a.Stability[row].M, before, after, g == 0, g + 1 == a.GapList.size());
    }
}

// The four values from i on, the odd ones at the end padded with `pad`.
KV512_LANES TFour TailFour(const double* v, std::size_t i, std::size_t n, double pad)
{
    TFour out = SplatFour(pad);
    for (std::size_t lane = 0; lane < 4 && i + lane < n; ++lane)
        out[lane] = v[i + lane];
    return out;
}

KV512_ALSO_AVX2
void BasicStatistics(const TReadings& r, TAnalysis& a)
{
    const double* f = r.FrequencyMhz.data();
    const std::size_t n = r.Count();
    TFourCompensatedSum sum;
    TFour low = SplatFour(f[0]), high = low;
    for (std::size_t i = 0; i < n; i += 4) {
        const TFour v = i + 4 <= n ? LoadFour(f + i) : TailFour(f, i, n, 0);
        sum.Add(v);
        const TFour bounds = i + 4 <= n ? v : TailFour(f, i, n, f[0]);
        for (int lane = 0; lane < 4; ++lane) {
            low[lane] = std::min(low[lane], bounds[lane]);
            high[lane] = std::max(high[lane], bounds[lane]);
        }
    }
    a.MeanMhz = sum.Value() / double(n);
    const TFour mean = SplatFour(a.MeanMhz);
    TFourBlockedSum squares;
    for (std::size_t i = 0; i < n; i += 4) {
        const TFour d = (i + 4 <= n ? LoadFour(f + i) : TailFour(f, i, n, a.MeanMhz)) - mean;
        squares.Add(d * d);
    }
    a.StdDevMhz = std::sqrt(squares.Value() / double(n - 1));
    a.MinMhz = std::min(std::min(low[0], low[1]), std::min(low[2], low[3]));
    a.MaxMhz = std::max(std::max(high[0], high[1]), std::max(high[2], high[3]));
}

// The times of readings i .. i + 3 in seconds from the first, less `offset`;
// those past the end are `offset` (0 once it is taken).
KV512_LANES TFour SecondsFour(const TReadings& r, std::size_t i, double tau0, double offset)
{
    TFour t;
    for (std::size_t lane = 0; lane < 4; ++lane)
        t[lane] = i + lane < r.Count() ? SecondsFromStart(r, i + lane, tau0) - offset : 0;
    return t;
}

KV512_ALSO_AVX2
void FitDrift(const TReadings& r, TAnalysis& a)
{
    const std::size_t n = r.Count();
    const double* f = r.FrequencyMhz.data();
    if (r.Timed()) {
        // Whole microseconds: their sum is exact.
        __int128 total = 0;
        for (std::size_t i = 0; i < n; ++i)
            total += r.TimeUs[i] - r.TimeUs[0];
        a.MeanTimeS = double(total) / double(n) * 1e-6;
    } else {
        a.MeanTimeS = double(n - 1) / 2 * a.Tau0;
    }
    // An untimed run's times are its indices times tau0, formed four at a time.
    const bool timed = r.Timed();
    const TFour step = SplatFour(4), tau0 = SplatFour(a.Tau0), meanTime = SplatFour(a.MeanTimeS);
    const TFour mean = SplatFour(a.MeanMhz);
    TFour index{0, 1, 2, 3};
    TFourBlockedSum tt, tf;
    for (std::size_t i = 0; i < n; i += 4, index += step) {
        const bool whole = i + 4 <= n;
        const TFour dt = timed ? SecondsFour(r, i, a.Tau0, a.MeanTimeS)
                       : whole ? index * tau0 - meanTime
                               : SecondsFour(r, i, a.Tau0, a.MeanTimeS);
        const TFour df = (whole ? LoadFour(f + i) : TailFour(f, i, n, a.MeanMhz)) - mean;
        tt.Add(dt * dt);
        tf.Add(dt * df);
    }
    a.DriftMhzPerS = tt.Value() > 0 ? tf.Value() / tt.Value() : 0;
    const TFour drift = SplatFour(a.DriftMhzPerS);
    TFourBlockedSum residuals;
    index = TFour{0, 1, 2, 3};
    for (std::size_t i = 0; i < n; i += 4, index += step) {
        const bool whole = i + 4 <= n;
        const TFour dt = timed ? SecondsFour(r, i, a.Tau0, a.MeanTimeS)
                       : whole ? index * tau0 - meanTime
                               : SecondsFour(r, i, a.Tau0, a.MeanTimeS);
        const TFour e = (whole ? LoadFour(f + i) : TailFour(f, i, n, a.MeanMhz)) - (mean + drift * dt);
        residuals.Add(e * e);
    }
    a.DriftHzPerS = a.DriftMhzPerS * 1e6;
    a.DriftFractionalPerDay = a.DriftMhzPerS * 86400 / a.ReferenceMhz;
    a.ResidualStdDevHz = std::sqrt(residuals.Value() / double(n - 2)) * 1e6;
}

}  // namespace

double BarnesB2(double r, int mu)
{
    if (mu != -1 && mu != 1)
        return TDeviation::NaN;
    // With the phase structure function D(t) ~ t^p, p = mu + 2, the
    // variance of the difference of two averages started r tau apart is
    // 2 D(tau) + 2 D(r tau) - D((r + 1) tau) - D(|r - 1| tau).
    const double p = mu + 2;
    auto d = [p](double t) { return std::pow(std::fabs(t), p); };
    const double b2 = (2 + 2 * d(r) - d(r + 1) - d(r - 1)) / (4 - d(2));
    return std::round(b2 * 1e12) / 1e12;  // 1 for white FM, not 0.9999999999999999
}

bool SelectGate(TReadings& r, std::optional<uint32_t> gateMs, std::string& error)
{
    const bool gated = r.Timed() && r.GateMs.size() == r.Count();
    if (!gated) {
        if (gateMs) {
            error = "--gate needs a log with gate times (CSV or JSON lines), not a plain column";
            return false;
        }
        return true;
    }
    std::map<uint32_t, std::size_t> counts;
    for (uint32_t g : r.GateMs)
        ++counts[g];
    std::string list;
    for (const auto& [gate, count] : counts)
        list += (list.empty() ? "" : ", ") + (gate > 0 ? std::to_string(gate) + " ms" : std::string("no gate given"))
              + " (" + std::to_string(count) + " reading" + (count == 1 ? ")" : "s)");
    if (!gateMs) {
        if (counts.size() > 1) {
            error = "the log mixes gate times: " + list
                  + "; readings of different gates are not one evenly spaced run: give --gate MS to analyse one";
            return false;
        }
        return true;
    }
    if (counts.find(*gateMs) == counts.end()) {
        error = "no reading has a " + std::to_string(*gateMs) + " ms gate; the log has " + list;
        return false;
    }
    std::size_t kept = 0;
    for (std::size_t i = 0; i < r.Count(); ++i)
        if (r.GateMs[i] == *gateMs) {
            r.FrequencyMhz[kept] = r.FrequencyMhz[i];
            r.TimeUs[kept] = r.TimeUs[i];
            r.GateMs[kept] = r.GateMs[i];
            ++kept;
        }
    r.FrequencyMhz.resize(kept);
    r.TimeUs.resize(kept);
    r.GateMs.resize(kept);
    return true;
}

namespace {

double Median(std::vector<double> v)
{
    const std::size_t half = v.size() / 2;
    std::nth_element(v.begin(), v.begin() + std::ptrdiff_t(half), v.end());
    double median = v[half];
    if (v.size() % 2 == 0)
        median = (median + *std::max_element(v.begin(), v.begin() + std::ptrdiff_t(half))) / 2;
    return median;
}

bool Describe(const TReadings& r, const TAnalysisOptions& options, TAnalysis& a, std::string& error);
void Tabulate(std::vector<double>&& values, const TReadings& r, const TAnalysisOptions& options, TAnalysis& a);
bool Screened(const TReadings& r, const TAnalysisOptions& options, TAnalysis& a, std::string& error);

}  // namespace

bool Analyze(const TReadings& r, const TAnalysisOptions& options, TAnalysis& a, std::string& error)
{
    if (options.OutlierK > 0)
        return Screened(r, options, a, error);
    if (!Describe(r, options, a, error))
        return false;
    Tabulate(WithRoom(r.FrequencyMhz, a.Gaps + 1), r, options, a);
    return true;
}

bool Analyze(TReadings&& r, const TAnalysisOptions& options, TAnalysis& a, std::string& error)
{
    if (options.OutlierK > 0)
        return Screened(r, options, a, error);
    if (!Describe(r, options, a, error))
        return false;
    std::vector<double> values = std::move(r.FrequencyMhz);
    r.FrequencyMhz = {};
    Tabulate(std::move(values), r, options, a);
    return true;
}

namespace {

bool Screened(const TReadings& r, const TAnalysisOptions& options, TAnalysis& a, std::string& error)
{
    if (options.Input == TQuantity::Phase) {
        error = "--outliers screens frequencies, not time errors (--input phase)";
        return false;
    }
    if (r.Count() < 3)
        return Describe(r, options, a, error);  // refused: too few
    // The median absolute deviation, scaled to the standard deviation of
    // normal noise.
    const double median = Median(r.FrequencyMhz);
    std::vector<double> deviations(r.Count());
    for (std::size_t i = 0; i < r.Count(); ++i)
        deviations[i] = std::fabs(r.FrequencyMhz[i] - median);
    const double limit = options.OutlierK * 1.4826 * Median(deviations);
    TReadings kept;
    std::vector<TAnalysis::TOutlier> removed;
    const bool gated = r.GateMs.size() == r.Count();
    for (std::size_t i = 0; i < r.Count(); ++i) {
        if (limit > 0 && deviations[i] > limit) {  // a MAD of 0 screens nothing
            removed.push_back({i, r.Timed() ? r.TimeUs[i] : 0, r.FrequencyMhz[i]});
            continue;
        }
        kept.FrequencyMhz.push_back(r.FrequencyMhz[i]);
        if (r.Timed())
            kept.TimeUs.push_back(r.TimeUs[i]);
        if (gated)
            kept.GateMs.push_back(r.GateMs[i]);
    }
    if (!Describe(kept, options, a, error))
        return false;
    std::vector<double> values = std::move(kept.FrequencyMhz);
    kept.FrequencyMhz = {};
    Tabulate(std::move(values), kept, options, a);
    a.OutlierK = options.OutlierK;
    a.OutlierMedian = median;
    a.OutlierLimit = limit;
    a.Outliers = std::move(removed);
    return true;
}

// Everything up to the stability: counts, tau0, statistics, drift, gaps.
bool Describe(const TReadings& r, const TAnalysisOptions& options, TAnalysis& a, std::string& error)
{
    a = TAnalysis{};
    a.Count = r.Count();
    a.Timed = r.Timed();
    if (a.Count < 3) {
        error = "only " + std::to_string(a.Count) + " usable reading" + (a.Count == 1 ? "" : "s")
              + ": at least 3 are needed";
        return false;
    }
    if (options.Tau0) {
        a.Tau0 = *options.Tau0;
        a.Tau0Given = true;
    } else if (r.Timed()) {
        a.Tau0 = MedianSpacing(r.TimeUs);
        if (!(a.Tau0 > 0)) {
            error = "the readings' times do not advance (their median spacing is 0): give --tau0 SECONDS";
            return false;
        }
    } else {
        error = "a plain column of frequencies has no times: give --tau0 SECONDS";
        return false;
    }
    if (r.Timed()) {
        a.FirstUs = r.TimeUs.front();
        a.LastUs = r.TimeUs.back();
        a.SpanS = double(a.LastUs - a.FirstUs) * 1e-6;
    } else {
        a.SpanS = double(a.Count - 1) * a.Tau0;
    }

    a.Input = options.Input;
    a.Kinds = options.Kinds;
    a.Confidence = options.Confidence;
    a.BiasCorrect = options.BiasCorrect;
    if (options.Input != TQuantity::Frequency && r.Timed()) {
        error = std::string("--input ") + (options.Input == TQuantity::Phase ? "phase" : "fractional")
              + " reads a plain column of values with --tau0, not a log of frequencies";
        return false;
    }
    if (options.Input != TQuantity::Frequency && options.NominalMhz) {
        error = "--nominal is for frequencies, not for --input fractional or phase";
        return false;
    }
    BasicStatistics(r, a);
    a.NominalMhz = options.NominalMhz;
    a.ReferenceMhz = options.NominalMhz ? *options.NominalMhz : a.MeanMhz;
    if (options.Input == TQuantity::Frequency) {
        if (!(a.ReferenceMhz != 0) || !std::isfinite(a.ReferenceMhz)) {
            error = "the mean frequency is 0, so there is no fractional frequency: give --nominal MHZ";
            return false;
        }
        if (std::fabs(a.MeanMhz) <= a.StdDevMhz) {
            char text[160];
            std::snprintf(text, sizeof text, "the frequencies' mean (%.6g) lies within their standard deviation (%.6g)",
                          a.MeanMhz, a.StdDevMhz);
            error = std::string(text)
                  + " of zero: these look like fractional frequencies, not MHz; give --input fractional "
                    "(or --input phase for time errors in seconds)";
            return false;
        }
    } else {
        a.ReferenceMhz = 1;  // no reference: the values are used as they are
    }
    if (r.Timed() && r.GateMs.size() == r.Count() && r.GateMs.front() > 0
        && std::all_of(r.GateMs.begin(), r.GateMs.end(), [&](uint32_t g) { return g == r.GateMs.front(); })) {
        a.GateS = r.GateMs.front() * 1e-3;
        a.DeadTimeRatio = a.Tau0 / a.GateS;
    }
    if (options.NominalMhz)
        a.OffsetPpm = (a.MeanMhz - *options.NominalMhz) / *options.NominalMhz * 1e6;
    FitDrift(r, a);

    if (options.IgnoreGaps && options.LongestStretch) {
        error = "--ignore-gaps and --longest-stretch exclude each other";
        return false;
    }
    FindGaps(r, options.LongestStretch, a);  // with --ignore-gaps still counted and reported
    a.GapsLeftOut = a.Gaps > 0 && !options.IgnoreGaps && !options.LongestStretch;
    if (options.RemoveDrift && options.Input == TQuantity::Phase) {
        error = "--remove-drift takes a straight line out of frequencies, not out of --input phase";
        return false;
    }
    return true;
}

// The stability table of a described run. values: the run's values, which
// become the stability's phase (a long run is held once); r: its times.
void Tabulate(std::vector<double>&& values, const TReadings& r, const TAnalysisOptions& options, TAnalysis& a)
{
    std::vector<std::size_t> breaks;
    if (a.GapsLeftOut)
        for (const TAnalysis::TGap& gap : a.GapList)
            breaks.push_back(gap.After);

    if (!a.StretchIsWholeRun) {
        values.erase(values.begin(), values.begin() + std::ptrdiff_t(a.StretchBegin));
        values.resize(a.StretchCount);
    }
    if (options.RemoveDrift) {
        // The fitted line's slope taken out about its mean time: the mean
        // and the reference stay as they were.
        for (std::size_t i = 0; i < values.size(); ++i)
            values[i] -= a.DriftMhzPerS * (SecondsFromStart(r, a.StretchBegin + i, a.Tau0) - a.MeanTimeS);
        a.DriftRemoved = true;
    }
    const TStability stability = options.Input == TQuantity::Phase ? TStability::FromPhase(std::move(values), a.Tau0)
                               : options.Input == TQuantity::Fractional
                                   ? TStability(std::move(values), a.Tau0)
                                   : TStability(std::move(values), a.Tau0, a.ReferenceMhz, breaks);
    const auto& stretches = stability.Stretches();
    a.Intervals = stability.Count() - (stretches.size() - 1);  // the empty slots left out
    std::vector<std::size_t> factors = options.Factors;
    if (factors.empty())
        factors = AveragingFactors(a.Intervals, options.Taus);
    std::sort(factors.begin(), factors.end());
    factors.erase(std::unique(factors.begin(), factors.end()), factors.end());
    if (options.Progress)
        options.Progress(0, factors.size());
    a.Stability =
        stability.Table(factors, std::max(1u, std::thread::hardware_concurrency()), options.Kinds, options.Progress);
    // Rows where no requested deviation is defined are left out.
    std::erase_if(a.Stability, [](const TStabilityRow& row) {
        for (const TDeviation& d : row.Figures)
            if (d.Present || d.Declined)
                return false;
        return true;
    });
    if (options.BiasCorrect && options.Kinds.Has(TKind::Theo1)) {
        // TheoBR needs Theo1 at about N / 30 factors: O(N^3).
        a.TheoBiasSteps = TheoBiasWork(stability.PhaseData().size());
        if (a.TheoBiasSteps <= TheoBiasWorkLimit)
            a.TheoBias = TheoBiasRatio(stability.PhaseData(), stability.Empty());
        else
            a.TheoBiasDeclined = true;
    }
    AddIntervals(a.Stability, a.Intervals + 1, options.Confidence, options.BiasCorrect, a.TheoBias,
                 stability.StretchLengthsIfGapped());
    if (a.GapsLeftOut)
        CostGaps(a, stretches);
}

}  // namespace

}  // namespace kv512
