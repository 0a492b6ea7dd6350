#include "run_stability.h"

#include "analysis.h"
#include "intervals.h"
#include "stability.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

namespace kv512 {

namespace {

// The median spacing in microseconds; spacings are kept as 32-bit numbers
// (capped at about 35 minutes, which only ever counts as a gap).
double MedianSpacingUs(const TRunStore& store, std::size_t count)
{
    if (count < 2)
        return 0;
    std::vector<int32_t> spacing;
    spacing.reserve(count - 1);
    int64_t previous = store[0].TimeUs;
    store.ForEachPiece(1, count, [&](const TRunReading* r, std::size_t n) {
        for (std::size_t i = 0; i < n; ++i) {
            const int64_t d = r[i].TimeUs - previous;
            previous = r[i].TimeUs;
            spacing.push_back(int32_t(
                std::clamp<int64_t>(d, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max())));
        }
    });
    const std::size_t half = spacing.size() / 2;
    std::nth_element(spacing.begin(), spacing.begin() + half, spacing.end());
    double median = double(spacing[half]);
    if (spacing.size() % 2 == 0)
        median = (median + double(*std::max_element(spacing.begin(), spacing.begin() + half))) / 2;
    return median;
}

// The readings (by index) that follow a gap.
std::vector<std::size_t> FindGaps(const TRunStore& store, std::size_t count, TRunStability& out)
{
    std::vector<std::size_t> breaks;
    if (count < 2 || !(out.Tau0 > 0))
        return breaks;
    const double limitUs = GapSpacing * out.Tau0 * 1e6;
    int64_t previous = store[0].TimeUs;
    std::size_t i = 1;
    store.ForEachPiece(1, count, [&](const TRunReading* r, std::size_t n) {
        for (std::size_t k = 0; k < n; ++k, ++i) {
            const double spacing = double(r[k].TimeUs - previous);
            previous = r[k].TimeUs;
            if (spacing > limitUs) {
                breaks.push_back(i);
                out.LongestGapS = std::max(out.LongestGapS, spacing * 1e-6);
            }
        }
    });
    out.Gaps = breaks.size();
    return breaks;
}

TDeviationInterval Interval(const TDeviation& d)
{
    TDeviationInterval out;
    if (!d.Present)
        return out;
    out.Value = d.Value;
    out.Low = d.Low;
    out.High = d.High;
    return out;
}

}  // namespace

TRunStability ComputeRunStability(const TRunStore& store, std::size_t count, double referenceMhz)
{
    TRunStability out;
    count = std::min(count, store.Count());
    out.Count = count;
    out.ReferenceMhz = referenceMhz;
    out.Tau0 = MedianSpacingUs(store, count) * 1e-6;
    const std::vector<std::size_t> breaks = FindGaps(store, count, out);
    if (count < 8 || !(out.Tau0 > 0) || !(referenceMhz != 0) || !std::isfinite(referenceMhz))
        return out;

    std::vector<TStabilityRow> rows;
    {
        std::vector<double> mhz;
        mhz.reserve(count + breaks.size() + 1);  // room for the phase made in place
        store.ForEachPiece(0, count, [&](const TRunReading* r, std::size_t n) {
            for (std::size_t i = 0; i < n; ++i)
                mhz.push_back(r[i].FrequencyMhz);
        });
        const TStability stability(std::move(mhz), out.Tau0, referenceMhz, breaks);
        rows =
            stability.Table(AveragingFactors(count, TTauSet::Octave), 1, TKindSet().Add(TKind::Oadev).Add(TKind::Mdev));
        AddIntervals(rows, count + 1, OneSigmaConfidence, false, TDeviation::NaN, stability.StretchLengthsIfGapped());
    }
    for (const TStabilityRow& row : rows) {
        TStabilityPoint p;
        p.M = row.M;
        p.Tau = row.Tau;
        p.Oadev = Interval(row[TKind::Oadev]);
        p.Mdev = Interval(row[TKind::Mdev]);
        out.Points.push_back(p);
    }
    return out;
}

}  // namespace kv512
