// The four-abreast sums against the same sums taken term by term in long
// double: every way a run can fall into the blocks of four (lengths and
// factors that leave one, two or three odd steps, MDEV's first full window
// inside a group of four or on its edge, the Hadamard terms ending mid-
// group), long enough that MDEV's window is summed anew along the way.
#include "classic_sums.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

namespace kv512 {
namespace {

struct TDirect {
    long double Overlapping = 0, Stepped = 0, ThirdOverlapping = 0, ThirdStepped = 0, Modified = 0;
};

TDirect Direct(const std::vector<double>& x, std::size_t m)
{
    TDirect out;
    const std::size_t points = x.size();
    auto second = [&](std::size_t i) { return (long double)(x[i + 2 * m] - 2 * x[i + m] + x[i]); };
    for (std::size_t i = 0; i + 2 * m < points; ++i) {
        const long double d = second(i);
        out.Overlapping += d * d;
        if (i % m == 0)
            out.Stepped += d * d;
        if (i + 3 * m < points) {
            const long double h = (long double)(x[i + 3 * m] - 3 * x[i + 2 * m] + 3 * x[i + m] - x[i]);
            out.ThirdOverlapping += h * h;
            if (i % m == 0)
                out.ThirdStepped += h * h;
        }
    }
    for (std::size_t j = 0; j + 3 * m <= points; ++j) {
        long double inner = 0;
        for (std::size_t i = j; i < j + m; ++i)
            inner += second(i);
        out.Modified += inner * inner;
    }
    return out;
}

// A random-walk phase (white frequency noise) with a slope: the case where
// MDEV's window is a small difference of large phase values.
std::vector<double> Phase(std::size_t points)
{
    std::mt19937_64 random(42);
    std::normal_distribution<double> noise(0.0, 1.0);
    std::vector<double> x(points);
    double phase = 0;
    for (std::size_t i = 1; i < points; ++i)
        x[i] = phase += 3.0 + noise(random);
    return x;
}

void ExpectClose(double actual, long double expected, const char* what, std::size_t points, std::size_t m)
{
    const long double scale = std::fabs(expected) > 0 ? std::fabs(expected) : 1;
    EXPECT_LE(std::fabs((long double)actual - expected) / scale, 1e-12L)
        << what << " at " << points << " points, m = " << m << ": " << actual << " against " << double(expected);
}

TEST(ClassicSums, AgreeWithTermByTermSumsWhereverTheRunFallsIntoGroupsOfFour)
{
    const std::size_t cases[][2] = {
        {3, 1},     {4, 1},     {5, 1},     {7, 1},      {8, 1},     {9, 2},     {10, 3},   {13, 4},
        {16, 5},    {17, 5},    {23, 6},    {100, 7},    {101, 8},   {102, 9},   {103, 33}, {1000, 1},
        {1001, 2},  {1002, 3},  {1003, 250}, {9001, 5},  {20000, 1}, {20003, 3}, {20002, 6666},
    };
    for (const auto& [points, m] : cases) {
        const std::vector<double> x = Phase(points);
        const TClassicSums sums = ClassicSums(x.data(), points, m);
        const TDirect direct = Direct(x, m);
        ExpectClose(sums.Overlapping, direct.Overlapping, "overlapping", points, m);
        ExpectClose(sums.Stepped, direct.Stepped, "stepped", points, m);
        ExpectClose(sums.ThirdOverlapping, direct.ThirdOverlapping, "third overlapping", points, m);
        ExpectClose(sums.ThirdStepped, direct.ThirdStepped, "third stepped", points, m);
        ExpectClose(sums.Modified, direct.Modified, "modified", points, m);
    }
}

}  // namespace
}  // namespace kv512
