#include "classic_sums.h"

#include "compensated_sum.h"
#include "four_lanes.h"

#include <algorithm>

namespace kv512 {

double SecondDifferenceSum(const double* x, std::size_t m, std::size_t first, std::size_t end)
{
    TCompensatedSum sum;
    for (std::size_t k = first; k < end; ++k)
        sum.Add(x[k + 2 * m] - 2 * x[k + m] + x[k]);
    return sum.Value();
}

namespace {

// One block's plain sums: four lanes and the odd steps.
struct TBlockSums {
    TFour Overlapping{}, Third{}, Modified{};
    double OverlappingOdd = 0, ThirdOdd = 0, ModifiedOdd = 0;
};

// The terms at i .. i + 3. Body: every i >= m (the second difference m
// back leaves MDEV's window, and each step's window is a term); otherwise
// every i <= m - 2 (the window still filling). Third: every i has its
// third difference.
template <bool Body, bool Third>
[[gnu::always_inline]] inline void FourSteps(const double* x, std::size_t m, std::size_t i, TBlockSums& s,
                                             TFour& inner)
{
    const TFour a = LoadFour(x + i), b = LoadFour(x + i + m), c = LoadFour(x + i + 2 * m);
    const TFour d = c - 2 * b + a;
    s.Overlapping += d * d;
    if constexpr (Third) {
        const TFour h = LoadFour(x + i + 3 * m) - 3 * c + 3 * b - a;
        s.Third += h * h;
    }
    TFour change = d;
    if constexpr (Body)
        change -= b - 2 * a + LoadFour(x + i - m);
    // The window after each of the four steps; the one after the last is
    // the same sum, inner + the four changes, carried in every lane: the
    // only addition that waits on the step before.
    const TFour running = RunningTotals(change);
    const TFour windows = inner + running;
    inner += SplatFour(running[3]);
    if constexpr (Body)
        s.Modified += windows * windows;
}

// The same for one i, any i.
[[gnu::always_inline]] inline void OneStep(const double* x, std::size_t m, std::size_t i, std::size_t thirdCount,
                                           TBlockSums& s, double& inner)
{
    const double a = x[i], b = x[i + m], c = x[i + 2 * m];
    const double d = c - 2 * b + a;
    s.OverlappingOdd += d * d;
    if (i < thirdCount) {
        const double h = x[i + 3 * m] - 3 * c + 3 * b - a;
        s.ThirdOdd += h * h;
    }
    inner += i >= m ? d - (b - 2 * a + x[i - m]) : d;
    if (i + 1 >= m)
        s.ModifiedOdd += inner * inner;
}

template <bool Body, bool Third>
[[gnu::always_inline]] inline void Steps(const double* x, std::size_t m, std::size_t& i, std::size_t end,
                                         std::size_t thirdCount, TBlockSums& s, double& inner)
{
    TFour window = SplatFour(inner);
    for (; i + 4 <= end; i += 4)
        FourSteps<Body, Third>(x, m, i, s, window);
    inner = window[0];
    for (; i < end; ++i)
        OneStep(x, m, i, thirdCount, s, inner);
}

KV512_ALSO_AVX2
void OverlappingSums(const double* x, std::size_t m, std::size_t secondCount, std::size_t thirdCount,
                     TClassicSums& out)
{
    constexpr std::size_t Block = 256;
    const std::size_t resumEvery = std::max<std::size_t>(16 * m, 4096);
    TCompensatedSum overlapping, third, modified;
    double inner = 0;  // MDEV's window: the sum of the last m second differences
    std::size_t resummed = 0;
    for (std::size_t blockStart = 0; blockStart < secondCount; blockStart += Block) {
        const std::size_t blockEnd = std::min(secondCount, blockStart + Block);
        if (blockStart - resummed >= resumEvery) {
            inner = SecondDifferenceSum(x, m, blockStart >= m ? blockStart - m : 0, blockStart);
            resummed = blockStart;
        }
        TBlockSums s;
        // Stretches of one kind of step, four abreast; i = m - 1 (the first
        // full window, whose oldest term has not yet left) on its own.
        for (std::size_t i = blockStart; i < blockEnd;) {
            const bool body = i >= m, hasThird = i < thirdCount;
            std::size_t end = blockEnd;
            if (!body)
                end = std::min(end, m - 1);
            if (hasThird)
                end = std::min(end, thirdCount);
            if (end <= i) {
                OneStep(x, m, i, thirdCount, s, inner);
                ++i;
            } else if (body) {
                hasThird ? Steps<true, true>(x, m, i, end, thirdCount, s, inner)
                         : Steps<true, false>(x, m, i, end, thirdCount, s, inner);
            } else {
                hasThird ? Steps<false, true>(x, m, i, end, thirdCount, s, inner)
                         : Steps<false, false>(x, m, i, end, thirdCount, s, inner);
            }
        }
        overlapping.Add(LaneTotal(s.Overlapping) + s.OverlappingOdd);
        third.Add(LaneTotal(s.Third) + s.ThirdOdd);
        modified.Add(LaneTotal(s.Modified) + s.ModifiedOdd);
    }
    out.Overlapping = overlapping.Value();
    out.ThirdOverlapping = third.Value();
    out.Modified = modified.Value();
}

void SteppedSums(const double* x, std::size_t m, std::size_t secondCount, std::size_t thirdCount, TClassicSums& out)
{
    TBlockedSum second, third;
    for (std::size_t i = 0; i < secondCount; i += m) {
        const double a = x[i], b = x[i + m], c = x[i + 2 * m];
        const double d = c - 2 * b + a;
        second.Add(d * d);
        if (i < thirdCount) {
            const double h = x[i + 3 * m] - 3 * c + 3 * b - a;
            third.Add(h * h);
        }
    }
    out.Stepped = second.Value();
    out.ThirdStepped = third.Value();
}

}  // namespace

TClassicSums ClassicSums(const double* x, std::size_t points, std::size_t m)
{
    TClassicSums out;
    const std::size_t secondCount = points > 2 * m ? points - 2 * m : 0;
    const std::size_t thirdCount = points > 3 * m ? points - 3 * m : 0;
    OverlappingSums(x, m, secondCount, thirdCount, out);
    if (m == 1) {
        out.Stepped = out.Overlapping;
        out.ThirdStepped = out.ThirdOverlapping;
    } else {
        SteppedSums(x, m, secondCount, thirdCount, out);
    }
    return out;
}

}  // namespace kv512
