#include "stability.h"

#include "compensated_sum.h"

#include <cmath>
#include <limits>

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

TStability::TStability(std::span<const double> y, double tau0) : Tau0(tau0)
{
    TCompensatedSum total;
    for (double v : y)
        total.Add(v);
    const double mean = y.empty() ? 0 : total.Value() / double(y.size());
    Phase.reserve(y.size() + 1);
    Phase.push_back(0);
    TCompensatedSum phase;
    for (double v : y) {
        phase.Add(v - mean);
        Phase.push_back(phase.Value());
    }
}

namespace {

TDeviation Deviation(const TBlockedSum& squares, std::size_t terms, double divisor)
{
    TDeviation d;
    d.Terms = terms;
    d.Value = terms > 0 ? std::sqrt(squares.Value() / (divisor * double(terms)))
                        : std::numeric_limits<double>::quiet_NaN();
    return d;
}

}  // namespace

TStabilityRow TStability::At(std::size_t m)
{
    const std::size_t points = Phase.size();  // N + 1
    const double* x = Phase.data();
    const double mm = double(m) * double(m);
    TStabilityRow row;
    row.M = m;
    row.Tau = double(m) * Tau0;

    // Second differences at lag m: every one for OADEV, every m-th for ADEV,
    // and their compensated running sum for the inner sums of MDEV.
    TBlockedSum overlapping, stepped;
    std::size_t secondCount = points > 2 * m ? points - 2 * m : 0;
    Prefix.resize(secondCount + 1);
    Prefix[0] = 0;
    {
        TCompensatedSum running;
        std::size_t phaseOfM = 0;
        for (std::size_t i = 0; i < secondCount; ++i) {
            const double d = x[i + 2 * m] - 2 * x[i + m] + x[i];
            overlapping.Add(d * d);
            if (phaseOfM == 0)
                stepped.Add(d * d);
            if (++phaseOfM == m)
                phaseOfM = 0;
            running.Add(d);
            Prefix[i + 1] = running.Value();
        }
    }
    const std::size_t steppedTerms = secondCount > 0 ? (secondCount - 1) / m + 1 : 0;
    row.Adev = Deviation(stepped, steppedTerms, 2 * mm);
    row.Oadev = Deviation(overlapping, secondCount, 2 * mm);

    // Third differences for the Hadamard pair, and MDEV's inner sums.
    TBlockedSum thirdOverlapping, thirdStepped, modified;
    const std::size_t thirdCount = points > 3 * m ? points - 3 * m : 0;
    const std::size_t modifiedCount = points + 1 > 3 * m ? points + 1 - 3 * m : 0;
    {
        std::size_t phaseOfM = 0;
        for (std::size_t i = 0; i < thirdCount; ++i) {
            const double h = x[i + 3 * m] - 3 * x[i + 2 * m] + 3 * x[i + m] - x[i];
            thirdOverlapping.Add(h * h);
            if (phaseOfM == 0)
                thirdStepped.Add(h * h);
            if (++phaseOfM == m)
                phaseOfM = 0;
        }
        for (std::size_t j = 0; j < modifiedCount; ++j) {
            const double inner = Prefix[j + m] - Prefix[j];
            modified.Add(inner * inner);
        }
    }
    const std::size_t thirdSteppedTerms = thirdCount > 0 ? (thirdCount - 1) / m + 1 : 0;
    row.Hdev = Deviation(thirdStepped, thirdSteppedTerms, 6 * mm);
    row.Ohdev = Deviation(thirdOverlapping, thirdCount, 6 * mm);
    row.Mdev = Deviation(modified, modifiedCount, 2 * mm * mm);
    row.Tdev = row.Mdev;
    row.Tdev.Value = row.Tau * row.Mdev.Value / std::sqrt(3.0);
    return row;
}

}  // namespace kv512
