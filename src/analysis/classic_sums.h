// The sums behind the six classic deviations at one averaging factor, over
// a phase without gaps (stability.h has the definitions). No Qt.
#pragma once

#include <cstddef>

namespace kv512 {

struct TClassicSums {
    // Squares of the second differences x[i + 2m] - 2 x[i + m] + x[i]: at
    // every i (OADEV) and at every m-th (ADEV).
    double Overlapping = 0, Stepped = 0;
    // Squares of the third differences x[i + 3m] - 3 x[i + 2m] + 3 x[i + m]
    // - x[i]: at every i (OHDEV) and at every m-th (HDEV).
    double ThirdOverlapping = 0, ThirdStepped = 0;
    // Squares of the sums of m consecutive second differences (MDEV).
    double Modified = 0;
};

// For `points` phase points x and m >= 1. One pass over the phase for the
// overlapping sums and MDEV's, four terms abreast: MDEV's inner sum of m
// second differences is carried along the run (the newest one in, the
// oldest out), four steps at a time, and summed anew with compensation every
// 16 m steps (at least 4096), so that its rounding errors never build up
// over more than that. Squares are added plainly in blocks of 256 terms and
// the block totals with compensation. ADEV's and HDEV's every-m-th terms
// take a pass of their own over one point in m.
TClassicSums ClassicSums(const double* x, std::size_t points, std::size_t m);

// The sum of the second differences x[k + 2m] - 2 x[k + m] + x[k] for k in
// [first, end), with compensation.
double SecondDifferenceSum(const double* x, std::size_t m, std::size_t first, std::size_t end);

}  // namespace kv512
