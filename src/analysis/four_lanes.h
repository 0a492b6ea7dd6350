// Four doubles side by side, for the long sums over a run: the compiler's
// vector extension (GCC and clang), so that the same code takes SSE2 pairs
// on any x86-64 and AVX2 where the processor has it. Every lane is rounded
// as a scalar would be: no fused multiply-add (the project builds with
// -ffp-contract=off), so a figure does not depend on the processor.
#pragma once

#include "compensated_sum.h"

#include <cstddef>
#include <cstring>

namespace kv512 {

typedef double TFour __attribute__((vector_size(32)));

// Every function that takes or gives a TFour by value is inlined, even
// unoptimised: a loop built for AVX2 passes 32-byte vectors in registers,
// one built for x86-64 as such in memory, and a call between the two would
// read the wrong place.
#define KV512_LANES [[gnu::always_inline]] inline

KV512_LANES TFour LoadFour(const double* p)
{
    TFour v;
    std::memcpy(&v, p, sizeof v);  // unaligned
    return v;
}

KV512_LANES TFour SplatFour(double v)
{
    return TFour{v, v, v, v};
}

KV512_LANES double LaneTotal(TFour v)
{
    return (v[0] + v[1]) + (v[2] + v[3]);
}

// The running totals of the lanes: {v0, v0 + v1, v0 + v1 + v2, v0 + ... + v3}.
KV512_LANES TFour RunningTotals(TFour v)
{
    v += TFour{0, v[0], v[1], v[2]};
    v += TFour{0, 0, v[0], v[1]};
    return v;
}

// Sums of four lanes with the rounding error of every addition kept (Knuth's
// two-sum: exact, whichever of the two is larger), totalled with
// compensation at the end.
struct TFourCompensatedSum {
    TFour Sum{}, Error{};

    KV512_LANES void Add(TFour v)
    {
        const TFour total = Sum + v;
        const TFour back = total - Sum;
        Error += (Sum - (total - back)) + (v - back);
        Sum = total;
    }
    double Value() const
    {
        TCompensatedSum total;
        for (int lane = 0; lane < 4; ++lane)
            total.Add(Sum[lane]);
        for (int lane = 0; lane < 4; ++lane)
            total.Add(Error[lane]);
        return total.Value();
    }
};

// Long sums of squares and the like, four lanes: added plainly in blocks of
// 64 groups (256 terms), the block totals with compensation.
class TFourBlockedSum {
public:
    KV512_LANES void Add(TFour v)
    {
        Block += v;
        if (++InBlock == 64)
            Flush();
    }
    double Value() const
    {
        TCompensatedSum total = Total;
        total.Add(LaneTotal(Block));
        return total.Value();
    }

private:
    void Flush()
    {
        Total.Add(LaneTotal(Block));
        Block = TFour{};
        InBlock = 0;
    }

    TFour Block{};
    std::size_t InBlock = 0;
    TCompensatedSum Total;
};

// A function built twice, for x86-64 as such and for AVX2, the one to run
// chosen when the program starts (GCC's function multi-versioning).
// Not under ThreadSanitizer: a program built so crashes at start (the
// chooser runs while the program is being linked, before the sanitizer's
// runtime is set up).
#if defined(__GNUC__) && !defined(__clang__) && defined(__x86_64__) && !defined(__SANITIZE_THREAD__)
#define KV512_ALSO_AVX2 __attribute__((target_clones("avx2", "default")))
#else
#define KV512_ALSO_AVX2
#endif

}  // namespace kv512
