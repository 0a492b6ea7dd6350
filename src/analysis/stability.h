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
// Each figure comes with its number of terms; its interval (noise type,
// effective degrees of freedom, chi-squared bounds) is added by intervals.h.
//
// A run with gaps is one sequence with an empty slot at each gap
// (empty_slots.h): every sum leaves out the terms that would use an empty
// slot, and counts only those wholly inside a stretch without a gap. ADEV
// and HDEV step by m from the start of each stretch. The noise type is
// identified on the longest stretch.
//
// Choices made here, none of which changes a result beyond rounding:
//   - the mean of y is taken out before the phase is formed: a constant
//     frequency offset is a straight line in phase, which every difference
//     above removes, and a smaller phase keeps more digits;
//   - phase is kept in units of tau0, so tau0 only enters TDEV;
//   - the phase and every sum are formed with compensated (Neumaier)
//     summation (sums of squares: plain within blocks of 256 terms, the
//     blocks compensated); MDEV's inner sum of m second differences is
//     carried along the run (the newest one in, the oldest out) and summed
//     anew with compensation every 16 m steps, so every tau costs one O(N)
//     pass for all six figures, not O(N * m), and no memory beyond the phase
//     (classic_sums.h: four terms abreast where the run has no gaps).
//
// Threads: a TStability is not changed after it is made; At and Table may be
// called from any thread.
#pragma once

#include "classic_sums.h"
#include "empty_slots.h"
#include "noise.h"

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <span>
#include <utility>
#include <string_view>
#include <vector>

namespace kv512 {

enum class TKind : std::size_t {
    Adev,
    Oadev,
    Mdev,
    Tdev,
    Hdev,
    Ohdev,
    Totdev,
    Mtotdev,
    Ttotdev,
    Htotdev,
    Theo1,
    Tierms,
    Mtie,
};
constexpr std::size_t KindCount = 13;
constexpr std::array<TKind, KindCount> AllKinds{
    TKind::Adev,    TKind::Oadev,   TKind::Mdev,    TKind::Tdev,  TKind::Hdev,   TKind::Ohdev, TKind::Totdev,
    TKind::Mtotdev, TKind::Ttotdev, TKind::Htotdev, TKind::Theo1, TKind::Tierms, TKind::Mtie};

const char* KindKey(TKind kind);    // "adev", ... as on the command line and in JSON
const char* KindLabel(TKind kind);  // "ADEV", ... as in the table
std::optional<TKind> ParseKind(std::string_view key);

// A set of deviations.
class TKindSet {
public:
    TKindSet() = default;
    static TKindSet Classic();  // the first six
    static TKindSet All();
    TKindSet& Add(TKind k)
    {
        Bits |= 1u << std::size_t(k);
        return *this;
    }
    bool Has(TKind k) const { return Bits & (1u << std::size_t(k)); }
    bool Empty() const { return Bits == 0; }

private:
    unsigned Bits = 0;
};

struct TDeviation {
    static constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
    bool Present = false;    // computed at this m (requested and defined)
    bool Declined = false;   // requested and defined, but beyond the work limit (not Present)
    bool Corrected = false;  // divided by its bias for the noise found
    double Value = NaN;      // NaN when there are no terms
    std::size_t Terms = 0;
    double Tau = NaN;  // its own averaging time (Theo1: 0.75 m tau0), seconds

    // From intervals.h; NaN / empty where not defined (TIE rms, MTIE).
    std::optional<TNoise> Noise;
    double Edf = NaN;
    double Low = NaN, High = NaN;
};

struct TStabilityRow {
    std::size_t M = 0;  // averaging factor
    double Tau = 0;     // seconds
    std::array<TDeviation, KindCount> Figures;

    TDeviation& operator[](TKind k) { return Figures[std::size_t(k)]; }
    const TDeviation& operator[](TKind k) const { return Figures[std::size_t(k)]; }
};

enum class TTauSet {
    Octave,     // m = 1, 2, 4, 8, ...
    Decade,     // m = 1, 2, 5, 10, 20, 50, ...
    Decade124,  // m = 1, 2, 4, 10, 20, 40, ...
    All,        // every m (O(N^2) in all: slow for long runs)
};

// The averaging factors to tabulate for n readings: those of the set with
// m <= n / 4, so that every deviation has at least a few terms.
std::vector<std::size_t> AveragingFactors(std::size_t n, TTauSet set);

// The largest m at which a deviation is defined for n readings.
std::size_t LargestFactor(TKind kind, std::size_t n);

// A copy of values with room for `extra` more: the storage a stability
// takes for its phase (one more point than values, and one per gap).
std::vector<double> WithRoom(std::span<const double> values, std::size_t extra);

class TStability {
public:
    // From fractional frequencies y.
    TStability(std::span<const double> y, double tau0);
    // From frequencies f and their reference: y = (f - reference) / reference.
    TStability(std::span<const double> f, double tau0, double reference);
    // The same for a run with gaps: `breaks` are the readings (by index, in
    // rising order, each above 0) that follow a gap; an empty slot goes
    // before each.
    TStability(std::span<const double> f, double tau0, double reference, std::span<const std::size_t> breaks);
    // From time errors x in seconds (N + 1 points for N intervals).
    static TStability FromPhase(std::span<const double> x, double tau0);
    // The same three, taking the values' storage for the phase: a long run is
    // then held once, not twice. Room for one more value than given (and one
    // more per gap) saves a copy.
    TStability(std::vector<double>&& y, double tau0);
    TStability(std::vector<double>&& f, double tau0, double reference, std::span<const std::size_t> breaks);
    static TStability FromPhase(std::vector<double>&& x, double tau0);

    // Slots of y, the empty ones included.
    std::size_t Count() const { return Phase.size() - 1; }
    TEmptySlots Empty() const { return {EmptyBefore}; }
    // The stretches without a gap, as [first slot, end slot) of y, in order.
    const std::vector<std::pair<std::size_t, std::size_t>>& Stretches() const { return Stretches_; }
    // Their lengths when there is more than one (the intervals' degrees of
    // freedom are summed over them); empty for a run without gaps.
    std::vector<std::size_t> StretchLengthsIfGapped() const
    {
        std::vector<std::size_t> lengths;
        if (Stretches_.size() > 1)
            for (const auto& [first, end] : Stretches_)
                lengths.push_back(end - first);
        return lengths;
    }
    double Tau0() const { return Tau0_; }
    // The phase in units of tau0 with the mean frequency taken out, and that
    // mean (per tau0): the true phase is Phase()[i] + i * MeanFrequency().
    std::span<const double> PhaseData() const { return Phase; }
    double MeanFrequency() const { return Mean; }

    // The figures of `kinds` at m >= 1: those without terms are NaN, those
    // not defined at m are not Present. With noise identified per figure.
    TStabilityRow At(std::size_t m, TKindSet kinds = TKindSet::Classic()) const;

    // MTOTDEV, TTOTDEV, HTOTDEV and Theo1 are summed directly, O(N m), up
    // to this many inner steps (about a second), and by their fast forms
    // beyond (total.h), which agree to rounding but not to the last bit: on
    // a million readings MTOTDEV and HTOTDEV from m = 32 on, Theo1 from
    // m = 402.
    static constexpr double WorkLimit = 2e8;
    // Whether At takes `kind` at m by its fast form for `points` phase points.
    static bool FastForm(TKind kind, std::size_t points, std::size_t m);

    // How far a long table has come: rows done of all, called on the calling
    // thread about every ProgressEvery while it works.
    using TProgress = std::function<void(std::size_t done, std::size_t total)>;
    static constexpr std::chrono::seconds ProgressEvery{5};

    // The rows for several factors, shared among up to `threads` threads
    // (each tau is independent of the others); in the order given.
    std::vector<TStabilityRow> Table(const std::vector<std::size_t>& factors, unsigned threads,
                                     TKindSet kinds = TKindSet::Classic(), const TProgress& progress = {}) const;

private:
    TStability() = default;
    TStability(std::vector<double>&& values, double tau0, double offset, double scale,
               std::span<const std::size_t> breaks);
    void Classic(std::size_t m, TStabilityRow& row, TKindSet kinds) const;
    void ClassicGappedPass(std::size_t m, TStabilityRow& row) const;
    struct TClassicTerms {
        std::size_t Overlapping, Stepped, ThirdOverlapping, ThirdStepped, Modified;
    };
    static void SetClassic(TStabilityRow& row, std::size_t m, const TClassicSums& sums, const TClassicTerms& terms);

    double Tau0_ = 1;
    double Mean = 0;
    std::vector<double> Phase;          // in units of tau0, the mean frequency taken out
    std::vector<uint32_t> EmptyBefore;  // TEmptySlots::Before; empty without gaps
    std::vector<std::pair<std::size_t, std::size_t>> Stretches_;
};

}  // namespace kv512
