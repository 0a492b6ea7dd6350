#include "stability.h"

#include "compensated_sum.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>
#include <memory>
#include <thread>

namespace kv512 {

double TDeviation::ErrorBar() const
{
    return Terms > 0 ? Value / std::sqrt(double(Terms)) : std::numeric_limits<double>::quiet_NaN();
}

std::vector<std::size_t> AveragingFactors(std::size_t n, TTauSet set)
{
    std::vector<std::size_t> out;
    const std::size_t last = n / 4;  // m <= n / 4
    switch (set) {
    case TTauSet::Octave:
        for (std::size_t m = 1; m <= last; m *= 2)
            out.push_back(m);
        break;
    case TTauSet::Decade:
        for (std::size_t decade = 1; decade <= last; decade *= 10)
            for (std::size_t step : {1, 2, 5})
                if (step * decade <= last)
                    out.push_back(step * decade);
        break;
    case TTauSet::All:
        for (std::size_t m = 1; m <= last; ++m)
            out.push_back(m);
        break;
    }
    return out;
}

TStability::TStability(std::span<const double> y, double tau0) : TStability(y, tau0, 0.0, 1.0) {}

TStability::TStability(std::span<const double> f, double tau0, double reference)
    : TStability(f, tau0, reference, reference)
{
}

TStability::TStability(std::span<const double> values, double tau0, double offset, double scale) : Tau0(tau0)
{
    auto y = [&](double v) { return (v - offset) / scale; };
    TCompensatedSum total;
    for (double v : values)
        total.Add(y(v));
    const double mean = values.empty() ? 0 : total.Value() / double(values.size());
    Phase.reserve(values.size() + 1);
    Phase.push_back(0);
    TCompensatedSum phase;
    for (double v : values) {
        phase.Add(y(v) - mean);
        Phase.push_back(phase.Value());
    }
}

namespace {

TDeviation Deviation(double squares, std::size_t terms, double divisor)
{
    TDeviation d;
    d.Terms = terms;
    d.Value = terms > 0 ? std::sqrt(squares / (divisor * double(terms)))
                        : std::numeric_limits<double>::quiet_NaN();
    return d;
}

}  // namespace

TStabilityRow TStability::At(std::size_t m) const
{
    const std::size_t points = Phase.size();  // N + 1
    const double* x = Phase.data();
    const double mm = double(m) * double(m);
    TStabilityRow row;
    row.M = m;
    row.Tau = double(m) * Tau0;

    // One pass over the phase. At each i: the second difference d at lag m
    // (every one for OADEV, every m-th for ADEV), the third difference (the
    // Hadamard pair), and a compensated running sum of the d's, whose last
    // m + 1 values (a ring) give MDEV's inner sums as differences of two
    // prefix sums. Terms are added plainly in blocks and the block totals
    // with compensation.
    const std::size_t secondCount = points > 2 * m ? points - 2 * m : 0;
    const std::size_t thirdCount = points > 3 * m ? points - 3 * m : 0;
    const std::size_t modifiedCount = secondCount >= m ? secondCount - m + 1 : 0;
    // Every slot is written before it is read, except P[0] = 0.
    const std::unique_ptr<double[]> Ring(new double[m + 1]);
    Ring[0] = 0;
    std::size_t ringAt = 0;  // where prefix sum P[i] is; P[i + 1] goes to the next slot
    TCompensatedSum running;
    TCompensatedSum overlapping, stepped, thirdOverlapping, thirdStepped, modified;
    std::size_t phaseOfM = 0;
    constexpr std::size_t Block = 256;
    for (std::size_t blockStart = 0; blockStart < secondCount; blockStart += Block) {
        const std::size_t blockEnd = std::min(secondCount, blockStart + Block);
        double o = 0, s = 0, ho = 0, hs = 0, md = 0;
        for (std::size_t i = blockStart; i < blockEnd; ++i) {
            const double a = x[i], b = x[i + m], c = x[i + 2 * m];
            const double d = c - 2 * b + a;
            o += d * d;
            const bool onStep = phaseOfM == 0;
            if (++phaseOfM == m)
                phaseOfM = 0;
            if (onStep)
                s += d * d;
            if (i < thirdCount) {
                const double h = x[i + 3 * m] - 3 * c + 3 * b - a;
                ho += h * h;
                if (onStep)
                    hs += h * h;
            }
            running.Add(d);
            // P[i + 1] replaces P[i + 1 - (m + 1)] = P[i - m] in the ring;
            // the slot after it holds P[i + 1 - m].
            if (++ringAt == m + 1)
                ringAt = 0;
            const double prefix = running.Value();
            Ring[ringAt] = prefix;
            if (i + 1 >= m) {
                const std::size_t back = ringAt + 1 == m + 1 ? 0 : ringAt + 1;
                const double inner = prefix - Ring[back];
                md += inner * inner;
            }
        }
        overlapping.Add(o);
        stepped.Add(s);
        thirdOverlapping.Add(ho);
        thirdStepped.Add(hs);
        modified.Add(md);
    }
    const std::size_t steppedTerms = secondCount > 0 ? (secondCount - 1) / m + 1 : 0;
    const std::size_t thirdSteppedTerms = thirdCount > 0 ? (thirdCount - 1) / m + 1 : 0;
    row.Adev = Deviation(stepped.Value(), steppedTerms, 2 * mm);
    row.Oadev = Deviation(overlapping.Value(), secondCount, 2 * mm);
    row.Hdev = Deviation(thirdStepped.Value(), thirdSteppedTerms, 6 * mm);
    row.Ohdev = Deviation(thirdOverlapping.Value(), thirdCount, 6 * mm);
    row.Mdev = Deviation(modified.Value(), modifiedCount, 2 * mm * mm);
    row.Tdev = row.Mdev;
    row.Tdev.Value = row.Tau * row.Mdev.Value / std::sqrt(3.0);
    return row;
}

std::vector<TStabilityRow> TStability::Table(const std::vector<std::size_t>& factors, unsigned threads) const
{
    std::vector<TStabilityRow> rows(factors.size());
    std::atomic<std::size_t> next{0};
    auto work = [&] {
        for (std::size_t k; (k = next.fetch_add(1)) < factors.size();)
            rows[k] = At(factors[k]);
    };
    std::vector<std::thread> helpers;
    const std::size_t wanted = std::min<std::size_t>(std::max(threads, 1u), factors.size());
    for (std::size_t t = 1; t < wanted; ++t)
        helpers.emplace_back(work);
    work();
    for (std::thread& helper : helpers)
        helper.join();
    return rows;
}

}  // namespace kv512
