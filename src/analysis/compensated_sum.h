// Sums that keep their rounding error: the frequency-stability figures are
// differences of nearly equal sums over millions of readings, where a plain
// running sum would lose digits.
#pragma once

#include <cstddef>

namespace kv512 {

// Neumaier's variant of Kahan summation: the lost low-order part of every
// addition is carried in Compensation, so the total is as good as if each
// addition were exact and the result rounded once.
class TCompensatedSum {
public:
    void Add(double v)
    {
        const double t = Sum + v;
        // Chosen, not branched on: which one is larger is a coin toss on
        // noise, and a mispredicted branch costs more than the sum.
        const bool sumLarger = (Sum >= 0 ? Sum : -Sum) >= (v >= 0 ? v : -v);
        const double larger = sumLarger ? Sum : v;
        const double smaller = sumLarger ? v : Sum;
        Compensation += (larger - t) + smaller;
        Sum = t;
    }
    double Value() const { return Sum + Compensation; }

private:
    double Sum = 0;
    double Compensation = 0;
};

// For long sums of squares and the like: terms are added plainly in blocks of
// BlockSize (an error of at most BlockSize ulps of the block), and the block
// totals are summed with compensation. Nearly as fast as a plain sum.
class TBlockedSum {
public:
    static constexpr std::size_t BlockSize = 256;

    void Add(double v)
    {
        Block += v;
        if (++InBlock == BlockSize) {
            Total.Add(Block);
            Block = 0;
            InBlock = 0;
        }
    }
    double Value() const
    {
        TCompensatedSum copy = Total;
        copy.Add(Block);
        return copy.Value();
    }

private:
    TCompensatedSum Total;
    double Block = 0;
    std::size_t InBlock = 0;
};

}  // namespace kv512
