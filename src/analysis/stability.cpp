#include "stability.h"

#include "classic_sums.h"
#include "compensated_sum.h"
#include "four_lanes.h"
#include "huge_pages.h"
#include "total.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>
#include <memory>
#include <thread>

namespace kv512 {

namespace {

struct TKindName {
    const char* Key;
    const char* Label;
};
constexpr TKindName KindNames[KindCount] = {
    {"adev", "ADEV"},   {"oadev", "OADEV"},    {"mdev", "MDEV"},       {"tdev", "TDEV"},       {"hdev", "HDEV"},
    {"ohdev", "OHDEV"}, {"totdev", "TOTDEV"},  {"mtotdev", "MTOTDEV"}, {"ttotdev", "TTOTDEV"}, {"htotdev", "HTOTDEV"},
    {"theo1", "THEO1"}, {"tierms", "TIE rms"}, {"mtie", "MTIE"},
};

}  // namespace

const char* KindKey(TKind kind)
{
    return KindNames[std::size_t(kind)].Key;
}
const char* KindLabel(TKind kind)
{
    return KindNames[std::size_t(kind)].Label;
}

std::optional<TKind> ParseKind(std::string_view key)
{
    for (TKind k : AllKinds)
        if (key == KindKey(k))
            return k;
    return std::nullopt;
}

TKindSet TKindSet::Classic()
{
    TKindSet set;
    for (TKind k : {TKind::Adev, TKind::Oadev, TKind::Mdev, TKind::Tdev, TKind::Hdev, TKind::Ohdev})
        set.Add(k);
    return set;
}

TKindSet TKindSet::All()
{
    TKindSet set;
    for (TKind k : AllKinds)
        set.Add(k);
    return set;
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
    case TTauSet::Decade124:
        for (std::size_t decade = 1; decade <= last; decade *= 10)
            for (std::size_t step : {std::size_t(1), std::size_t(2), std::size_t(set == TTauSet::Decade ? 5 : 4)})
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

std::size_t LargestFactor(TKind kind, std::size_t n)
{
    switch (kind) {
    case TKind::Adev:
    case TKind::Oadev:
    case TKind::Totdev: return n / 2;
    case TKind::Mdev:
    case TKind::Tdev: return (n + 1) / 3;
    case TKind::Hdev:
    case TKind::Ohdev:
    case TKind::Mtotdev:
    case TKind::Ttotdev:
    case TKind::Htotdev: return n / 3;
    case TKind::Theo1: return n >= 3 ? (n - 3) / 2 * 2 : 0;
    case TKind::Tierms:
    case TKind::Mtie: return n >= 1 ? n - 1 : 0;
    }
    return 0;
}

std::vector<double> WithRoom(std::span<const double> values, std::size_t extra)
{
    std::vector<double> copy;
    copy.reserve(values.size() + extra);
    AdviseHugePages(copy.data(), copy.capacity() * sizeof(double));  // before the copy faults its pages in
    copy.assign(values.begin(), values.end());
    return copy;
}

TStability::TStability(std::span<const double> y, double tau0) : TStability(WithRoom(y, 1), tau0, 0.0, 1.0, {}) {}

TStability::TStability(std::span<const double> f, double tau0, double reference)
    : TStability(WithRoom(f, 1), tau0, reference, reference, {})
{}

TStability::TStability(std::span<const double> f, double tau0, double reference, std::span<const std::size_t> breaks)
    : TStability(WithRoom(f, breaks.size() + 1), tau0, reference, reference, breaks)
{}

TStability::TStability(std::vector<double>&& y, double tau0) : TStability(std::move(y), tau0, 0.0, 1.0, {}) {}

TStability::TStability(std::vector<double>&& f, double tau0, double reference, std::span<const std::size_t> breaks)
    : TStability(std::move(f), tau0, reference, reference, breaks)
{}

TStability TStability::FromPhase(std::span<const double> x, double tau0)
{
    return FromPhase(WithRoom(x, 0), tau0);
}

TStability TStability::FromPhase(std::vector<double>&& x, double tau0)
{
    // Differences of the phase in units of tau0, then as from frequencies:
    // the mean frequency comes out and the phase is summed again with
    // compensation, in place.
    TStability s;
    s.Tau0_ = tau0;
    s.Phase = std::move(x);
    std::vector<double>& v = s.Phase;
    const std::size_t n = v.empty() ? 0 : v.size() - 1;
    s.Mean = n > 0 ? (v[n] - v[0]) / tau0 / double(n) : 0;
    if (n == 0)
        v.assign(1, 0.0);
    TCompensatedSum phase;
    double previous = v.empty() ? 0 : v[0];
    for (std::size_t i = 0; i < n; ++i) {
        const double next = v[i + 1];
        phase.Add((next - previous) / tau0 - s.Mean);
        v[i + 1] = phase.Value();
        previous = next;
    }
    v[0] = 0;
    s.Stretches_.push_back({0, n});
    return s;
}

namespace {

// The mean of (v - offset) / scale over n values, four lanes with every
// addition's rounding error kept.
KV512_ALSO_AVX2
double MeanOf(const double* v, std::size_t n, double offset, double scale)
{
    const TFour shift = SplatFour(offset), divisor = SplatFour(scale);
    TFourCompensatedSum total;
    std::size_t i = 0;
    for (; i + 4 <= n; i += 4)
        total.Add((LoadFour(v + i) - shift) / divisor);
    for (; i < n; ++i)
        total.Add(TFour{(v[i] - offset) / scale, 0, 0, 0});
    return total.Value() / double(n);
}

}  // namespace

TStability::TStability(std::vector<double>&& values, double tau0, double offset, double scale,
                       std::span<const std::size_t> breaks)
    : Tau0_(tau0),
      Phase(std::move(values))
{
    auto y = [&](double v) { return (v - offset) / scale; };
    std::vector<double>& v = Phase;
    const std::size_t n = v.size();
    const double mean = n == 0 ? 0 : MeanOf(v.data(), n, offset, scale);
    Mean = mean;
    // An empty slot goes before each reading that follows a gap (the first
    // reading has nothing before it; a break past the end makes none).
    std::vector<std::size_t> cuts;
    for (std::size_t b : breaks)
        if (b > 0 && b < n && (cuts.empty() || b > cuts.back()))
            cuts.push_back(b);
    if (cuts.empty()) {
        // In place, upwards: each reading, held before its place is
        // overwritten, becomes the phase point after it.
        v.resize(n + 1);
        double reading = n > 0 ? v[0] : 0;
        v[0] = 0;
        TCompensatedSum phase;
        for (std::size_t p = 1; p <= n; ++p) {
            const double next = p < n ? v[p] : 0;
            phase.Add(y(reading) - mean);
            v[p] = phase.Value();
            reading = next;
        }
        Stretches_.push_back({0, n});
        return;
    }
    // In place: each reading moves up to its phase point (one place, and one
    // more per empty slot before it), from the last down so that nothing is
    // overwritten before it is read; then the phase is summed upwards. An
    // empty slot's placeholder is the mean: the phase stays level across it.
    v.resize(n + cuts.size() + 1);
    std::size_t k = cuts.size();
    for (std::size_t i = n; i-- > 0;) {
        v[i + k + 1] = y(v[i]) - mean;
        if (k > 0 && cuts[k - 1] == i) {
            v[i + k] = 0;
            --k;
        }
    }
    v[0] = 0;
    TCompensatedSum phase;
    for (std::size_t p = 1; p < v.size(); ++p) {
        phase.Add(v[p]);
        v[p] = phase.Value();
    }
    const std::size_t slots = v.size() - 1;
    EmptyBefore.resize(v.size());
    EmptyBefore[0] = 0;
    std::size_t begin = 0;
    k = 0;
    for (std::size_t slot = 0; slot < slots; ++slot) {
        const bool empty = k < cuts.size() && slot == cuts[k] + k;
        EmptyBefore[slot + 1] = EmptyBefore[slot] + (empty ? 1 : 0);
        if (empty) {
            Stretches_.push_back({begin, slot});
            begin = slot + 1;
            ++k;
        }
    }
    Stretches_.push_back({begin, slots});
}

namespace {

TDeviation Deviation(double squares, std::size_t terms, double divisor)
{
    TDeviation d;
    d.Terms = terms;
    d.Value = terms > 0 ? std::sqrt(squares / (divisor * double(terms))) : std::numeric_limits<double>::quiet_NaN();
    return d;
}

}  // namespace

bool TStability::FastForm(TKind kind, std::size_t points, std::size_t m)
{
    return TotalWork(kind == TKind::Theo1, points, m) > WorkLimit;
}

TStabilityRow TStability::At(std::size_t m, TKindSet kinds) const
{
    TStabilityRow row;
    row.M = m;
    row.Tau = double(m) * Tau0_;
    const std::size_t n = Count();
    for (TKind k : AllKinds)
        if (kinds.Has(k) && m >= 1 && m <= LargestFactor(k, n) && !(k == TKind::Theo1 && m % 2 != 0)) {
            row[k].Present = true;
            row[k].Tau = k == TKind::Theo1 ? 0.75 * row.Tau : row.Tau;
        }
    Classic(m, row, kinds);
    const std::span<const double> x(Phase);
    const TEmptySlots empty = Empty();
    auto set = [&](TKind k, TFigure f, double scale) {
        row[k].Value = f.Value * scale;
        row[k].Terms = f.Terms;
    };
    const bool fast = FastForm(TKind::Mtotdev, Phase.size(), m);
    if (row[TKind::Totdev].Present)
        set(TKind::Totdev, TotalDeviation(x, m, empty), 1);
    if (row[TKind::Mtotdev].Present || row[TKind::Ttotdev].Present) {
        const TFigure f = fast ? ModifiedTotalDeviationFast(x, m, empty) : ModifiedTotalDeviation(x, m, empty);
        if (row[TKind::Mtotdev].Present)
            set(TKind::Mtotdev, f, 1);
        if (row[TKind::Ttotdev].Present)
            set(TKind::Ttotdev, f, row.Tau / std::sqrt(3.0));
    }
    if (row[TKind::Htotdev].Present)
        set(TKind::Htotdev, fast ? HadamardTotalDeviationFast(x, m, empty) : HadamardTotalDeviation(x, m, empty), 1);
    if (row[TKind::Theo1].Present)
        set(TKind::Theo1, FastForm(TKind::Theo1, Phase.size(), m) ? Theo1DeviationFast(x, m, empty)
                                                                  : Theo1Deviation(x, m, empty),
            1);
    if (row[TKind::Tierms].Present)
        set(TKind::Tierms, TimeIntervalErrorRms(x, Mean, m, empty), Tau0_);
    if (row[TKind::Mtie].Present)
        set(TKind::Mtie, MaximumTimeIntervalError(x, Mean, m, empty), Tau0_);
    // Across gaps, a figure no stretch is long enough for is not there.
    if (empty.Any())
        for (TDeviation& d : row.Figures)
            if (d.Present && d.Terms == 0)
                d.Present = false;
    // Noise: one estimate for the Allan family, one for the Hadamard family.
    std::optional<TNoisePair> noise;
    for (TKind k : AllKinds) {
        TDeviation& d = row[k];
        if (!d.Present || k == TKind::Tierms || k == TKind::Mtie)
            continue;
        if (!noise) {
            const auto longest = std::max_element(Stretches_.begin(), Stretches_.end(), [](auto a, auto b) {
                return a.second - a.first < b.second - b.first;
            });
            noise = IdentifyNoises(x.subspan(longest->first, longest->second - longest->first + 1), m);
        }
        const bool third = k == TKind::Hdev || k == TKind::Ohdev || k == TKind::Htotdev;
        const std::optional<TNoiseEstimate>& estimate = third ? noise->Hadamard : noise->Allan;
        if (estimate)
            d.Noise = estimate->Noise;
    }
    return row;
}

void TStability::Classic(std::size_t m, TStabilityRow& row, TKindSet kinds) const
{
    bool wanted = false;
    for (TKind k : {TKind::Adev, TKind::Oadev, TKind::Mdev, TKind::Tdev, TKind::Hdev, TKind::Ohdev})
        wanted = wanted || kinds.Has(k);
    if (!wanted)
        return;
    if (!EmptyBefore.empty()) {
        ClassicGappedPass(m, row);
        return;
    }
    const TClassicSums sums = ClassicSums(Phase.data(), Phase.size(), m);
    const std::size_t points = Phase.size();  // N + 1
    const std::size_t secondCount = points > 2 * m ? points - 2 * m : 0;
    const std::size_t thirdCount = points > 3 * m ? points - 3 * m : 0;
    SetClassic(row, m, sums, {secondCount, secondCount > 0 ? (secondCount - 1) / m + 1 : 0, thirdCount,
                               thirdCount > 0 ? (thirdCount - 1) / m + 1 : 0, secondCount >= m ? secondCount - m + 1 : 0});
}

void TStability::SetClassic(TStabilityRow& row, std::size_t m, const TClassicSums& sums, const TClassicTerms& terms)
{
    const double mm = double(m) * double(m);
    auto set = [&](TKind k, TDeviation figure) {
        TDeviation& d = row[k];
        if (d.Present) {
            d.Value = figure.Value;
            d.Terms = figure.Terms;
        }
    };
    set(TKind::Adev, Deviation(sums.Stepped, terms.Stepped, 2 * mm));
    set(TKind::Oadev, Deviation(sums.Overlapping, terms.Overlapping, 2 * mm));
    set(TKind::Hdev, Deviation(sums.ThirdStepped, terms.ThirdStepped, 6 * mm));
    set(TKind::Ohdev, Deviation(sums.ThirdOverlapping, terms.ThirdOverlapping, 6 * mm));
    TDeviation mdev = Deviation(sums.Modified, terms.Modified, 2 * mm * mm);
    set(TKind::Mdev, mdev);
    mdev.Value = row.Tau * mdev.Value / std::sqrt(3.0);
    set(TKind::Tdev, mdev);
}

// Across gaps: the terms whose frequencies reach an empty slot are left out,
// and ADEV's and HDEV's steps start again after each gap. One pass, as
// ClassicSums makes it, one term at a time.
void TStability::ClassicGappedPass(std::size_t m, TStabilityRow& row) const
{
    const std::size_t points = Phase.size();  // N + 1
    const double* x = Phase.data();

    // One pass over the phase. At each i: the second difference d at lag m
    // (every one for OADEV, every m-th for ADEV), the third difference (the
    // Hadamard pair), and MDEV's inner sum of the last m d's, carried along
    // (d[i] in, d[i - m] out) and summed anew with compensation every 16 m
    // steps (at least 4096), so that its rounding errors never build up over
    // more than that (a compensated step at every i would cost a third of
    // the pass). Terms are added plainly in blocks and the block totals with
    // compensation. Across gaps, a term whose frequencies reach an empty slot
    // is left out and ADEV's and HDEV's steps start again after it.
    const TEmptySlots empty = Empty();
    std::size_t counted[5] = {};  // across gaps: OADEV, ADEV, OHDEV, HDEV, MDEV terms
    const std::size_t secondCount = points > 2 * m ? points - 2 * m : 0;
    const std::size_t thirdCount = points > 3 * m ? points - 3 * m : 0;
    const std::size_t resumEvery = std::max<std::size_t>(16 * m, 4096);
    double inner = 0;
    std::size_t resummed = 0;
    TCompensatedSum overlapping, stepped, thirdOverlapping, thirdStepped, modified;
    std::size_t phaseOfM = 0;
    constexpr std::size_t Block = 256;
    for (std::size_t blockStart = 0; blockStart < secondCount; blockStart += Block) {
        const std::size_t blockEnd = std::min(secondCount, blockStart + Block);
        if (blockStart - resummed >= resumEvery) {
            inner = SecondDifferenceSum(x, m, blockStart >= m ? blockStart - m : 0, blockStart);
            resummed = blockStart;
        }
        double o = 0, s = 0, ho = 0, hs = 0, md = 0;
        for (std::size_t i = blockStart; i < blockEnd; ++i) {
            const double a = x[i], b = x[i + m], c = x[i + 2 * m];
            const double d = c - 2 * b + a;
            if (i > 0 && empty.IsEmpty(i - 1))
                phaseOfM = 0;
            const bool onStep = phaseOfM == 0;
            if (++phaseOfM == m)
                phaseOfM = 0;
            if (empty.Clear(i, i + 2 * m)) {
                o += d * d;
                if (onStep)
                    s += d * d;
                ++counted[0], counted[1] += onStep;
            }
            if (i < thirdCount && empty.Clear(i, i + 3 * m)) {
                const double h = x[i + 3 * m] - 3 * c + 3 * b - a;
                ho += h * h;
                if (onStep)
                    hs += h * h;
                ++counted[2], counted[3] += onStep;
            }
            inner += i >= m ? d - (b - 2 * a + x[i - m]) : d;  // d[i] in, d[i - m] out
            if (i + 1 >= m && empty.Clear(i + 1 - m, i + 2 * m)) {
                md += inner * inner;
                ++counted[4];
            }
        }
        overlapping.Add(o);
        stepped.Add(s);
        thirdOverlapping.Add(ho);
        thirdStepped.Add(hs);
        modified.Add(md);
    }
    TClassicSums sums;
    sums.Overlapping = overlapping.Value();
    sums.Stepped = stepped.Value();
    sums.ThirdOverlapping = thirdOverlapping.Value();
    sums.ThirdStepped = thirdStepped.Value();
    sums.Modified = modified.Value();
    SetClassic(row, m, sums, {counted[0], counted[1], counted[2], counted[3], counted[4]});
}

std::vector<TStabilityRow> TStability::Table(const std::vector<std::size_t>& factors, unsigned threads, TKindSet kinds,
                                             const TProgress& progress) const
{
    std::vector<TStabilityRow> rows(factors.size());
    std::atomic<std::size_t> next{0};
    std::atomic<std::size_t> done{0};
    auto work = [&] {
        for (std::size_t k; (k = next.fetch_add(1)) < factors.size();) {
            rows[k] = At(factors[k], kinds);
            ++done;
        }
    };
    std::vector<std::thread> helpers;
    const std::size_t wanted = std::min<std::size_t>(std::max(threads, 1u), factors.size());
    for (std::size_t t = 1; t < wanted; ++t)
        helpers.emplace_back(work);
    if (progress) {
        auto due = std::chrono::steady_clock::now() + ProgressEvery;
        for (std::size_t k; (k = next.fetch_add(1)) < factors.size();) {
            rows[k] = At(factors[k], kinds);
            ++done;
            if (std::chrono::steady_clock::now() >= due) {
                progress(done.load(), factors.size());
                due = std::chrono::steady_clock::now() + ProgressEvery;
            }
        }
    }
    work();
    for (std::thread& helper : helpers)
        helper.join();
    return rows;
}

}  // namespace kv512
