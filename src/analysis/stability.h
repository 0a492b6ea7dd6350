// Frequency stability of evenly spaced fractional-frequency readings: the
// Allan, overlapping Allan, modified Allan, time, Hadamard and overlapping
// Hadamard deviations, as NIST Special Publication 1065 ("Handbook of
// Frequency Stability Analysis", 2008) defines them. No Qt.
//
// Definitions, for N fractional-frequency readings y[0..N-1] spaced tau0 and
// an averaging factor m (tau = m * tau0):
//   phase     x[0] = 0, x[k+1] = x[k] + y[k] * tau0: N + 1 phase points
//   ADEV      sigma^2 = sum (x[i+2m] - 2x[i+m] + x[i])^2 / (2 tau^2 K),
//             i = 0, m, 2m, ... : K = floor(N/m) - 1 terms
//   OADEV     the same sum over every i = 0, 1, 2, ... : K = N - 2m + 1 terms
//   MDEV      sigma^2 = sum_j (sum_{i=j}^{j+m-1} (x[i+2m] - 2x[i+m] + x[i]))^2
//             / (2 m^2 tau^2 K), j = 0 .. (N+1) - 3m : K = (N+1) - 3m + 1
//             terms, i.e. "N - 3m + 1" with N counted in phase points, as the
//             handbook counts them
//   TDEV      tau * MDEV / sqrt(3), in seconds
//   HDEV      sigma^2 = sum (x[i+3m] - 3x[i+2m] + 3x[i+m] - x[i])^2
//             / (6 tau^2 K), i = 0, m, 2m, ... : K = floor(N/m) - 2 terms
//   OHDEV     the same over every i: K = N - 3m + 1 terms
// Each figure comes with its number of terms and a simple 1-sigma error bar,
// deviation / sqrt(terms) (the handbook's first, noise-type-free estimate).
//
// Choices made here, none of which changes a result beyond rounding:
//   - the mean of y is taken out before the phase is formed: a constant
//     frequency offset is a straight line in phase, which every difference
//     above removes, and a smaller phase keeps more digits;
//   - phase is kept in units of tau0, so tau0 only enters TDEV;
//   - the phase and every sum are formed with compensated (Neumaier)
//     summation (sums of squares: plain within blocks of 256 terms, the
//     blocks compensated); the inner sums of MDEV are differences of a
//     compensated prefix sum of the second differences, so every tau costs
//     one O(N) pass for all six figures, not O(N * m).
//
// Threads: a TStability is not changed after it is made; At and Table may be
// called from any thread.
#pragma once

#include <cstddef>
#include <span>
#include <vector>

namespace kv512 {

struct TDeviation {
    double Value = 0;       // NaN when there are no terms
    std::size_t Terms = 0;

    double ErrorBar() const;  // Value / sqrt(Terms)
};

struct TStabilityRow {
    std::size_t M = 0;  // averaging factor
    double Tau = 0;     // seconds
    TDeviation Adev, Oadev, Mdev, Tdev, Hdev, Ohdev;
};

enum class TTauSet {
    Octave,  // m = 1, 2, 4, 8, ...
    Decade,  // m = 1, 2, 5, 10, 20, 50, ...
    All,     // every m (O(N^2) in all: slow for long runs)
};

// The averaging factors to tabulate for n readings: those of the set with
// m <= n / 4, so that every deviation has at least a few terms.
std::vector<std::size_t> AveragingFactors(std::size_t n, TTauSet set);

class TStability {
public:
    // From fractional frequencies y.
    TStability(std::span<const double> y, double tau0);
    // From frequencies f and their reference: y = (f - reference) / reference.
    TStability(std::span<const double> f, double tau0, double reference);

    std::size_t Count() const { return Phase.size() - 1; }
    TStabilityRow At(std::size_t m) const;  // 1 <= m; figures without terms are NaN

    // The rows for several factors, shared among up to `threads` threads
    // (each tau is independent of the others); in the order given.
    std::vector<TStabilityRow> Table(const std::vector<std::size_t>& factors, unsigned threads) const;

private:
    TStability(std::span<const double> values, double tau0, double offset, double scale);

    double Tau0;
    std::vector<double> Phase;  // in units of tau0, the mean frequency taken out
};

}  // namespace kv512
