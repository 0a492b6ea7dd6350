// A run with gaps analysed whole: every figure is the sum over the stretches
// without a gap, each gap costs the terms that would reach across it, and the
// intervals count each stretch's own degrees of freedom.
#include "analysis.h"
#include "gap_terms.h"
#include "report.h"
#include "total.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <utility>
#include <vector>

namespace kv512 {
namespace {

constexpr double Reference = 10.0;  // MHz

// 10 MHz with white and random-walk frequency noise, parts in 1e10.
std::vector<double> Frequencies(std::size_t n, unsigned seed)
{
    std::mt19937_64 random(seed);
    std::normal_distribution<double> white(0, 1e-9), walk(0, 2e-11);
    std::vector<double> f;
    double level = 0;
    for (std::size_t i = 0; i < n; ++i) {
        level += walk(random);
        f.push_back(Reference * (1 + white(random) + level));
    }
    return f;
}

// Readings one second apart from the frequencies, with `gaps` seconds
// missing before each reading of `breaks`.
TReadings Timed(const std::vector<double>& f, const std::vector<std::size_t>& breaks, double gap = 5)
{
    TReadings r;
    r.FrequencyMhz = f;
    double t = 0;
    for (std::size_t i = 0; i < f.size(); ++i) {
        for (std::size_t b : breaks)
            if (b == i)
                t += gap;
        r.TimeUs.push_back(1'800'000'000'000'000 + int64_t(std::llround(t * 1e6)));
        t += 1;
    }
    return r;
}

// One figure of one stretch analysed alone, by the functions that define it.
TFigure Alone(TKind kind, std::span<const double> f, std::size_t m)
{
    const TStability s(f, 1.0, Reference);
    const std::span<const double> x = s.PhaseData();
    switch (kind) {
    case TKind::Totdev: return TotalDeviation(x, m);
    case TKind::Mtotdev: return ModifiedTotalDeviation(x, m);
    case TKind::Ttotdev: {
        const TFigure mtot = ModifiedTotalDeviation(x, m);
        return {mtot.Value * double(m) / std::sqrt(3.0), mtot.Terms};
    }
    case TKind::Htotdev: return HadamardTotalDeviation(x, m);
    case TKind::Theo1: return Theo1Deviation(x, m);
    case TKind::Tierms: return TimeIntervalErrorRms(x, s.MeanFrequency(), m);
    case TKind::Mtie: return MaximumTimeIntervalError(x, s.MeanFrequency(), m);
    default: {
        const TDeviation d = s.At(m, TKindSet().Add(kind))[kind];
        return {d.Present ? d.Value : TDeviation::NaN, d.Present ? d.Terms : 0};
    }
    }
}

TEST(GapResistance, EachFigureIsTheSumOverTheStretchesWithoutAGap)
{
    // Stretches of 150, 250, 3 and 297 readings: the short one holds only
    // the shortest windows. TOTDEV reflects the whole run at its ends, so
    // it is not a sum of stretches analysed alone (its terms are checked
    // in the next test).
    const std::vector<double> f = Frequencies(700, 5);
    const std::vector<std::size_t> breaks{150, 400, 403};
    const TStability gapped(f, 1.0, Reference, breaks);
    ASSERT_EQ(gapped.Count(), 703u);
    ASSERT_EQ(gapped.Stretches().size(), 4u);
    std::vector<std::span<const double>> stretches;
    std::size_t begin = 0;
    for (std::size_t end : {std::size_t(150), std::size_t(400), std::size_t(403), f.size()}) {
        stretches.push_back(std::span<const double>(f).subspan(begin, end - begin));
        begin = end;
    }
    for (TKind kind : AllKinds) {
        if (kind == TKind::Totdev)
            continue;
        for (std::size_t m : {1, 2, 3, 4, 8, 30, 60}) {
            if (kind == TKind::Theo1 && m % 2 != 0)
                continue;
            SCOPED_TRACE(std::string(KindLabel(kind)) + " at m = " + std::to_string(m));
            double squares = 0, largest = 0;
            std::size_t terms = 0;
            for (std::span<const double> stretch : stretches) {
                const TFigure alone = Alone(kind, stretch, m);
                if (alone.Terms == 0)
                    continue;
                squares += alone.Value * alone.Value * double(alone.Terms);
                largest = std::max(largest, alone.Value);
                terms += alone.Terms;
            }
            const TDeviation d = gapped.At(m, TKindSet::All())[kind];
            ASSERT_TRUE(d.Present);
            EXPECT_EQ(d.Terms, terms);
            const double expected = kind == TKind::Mtie ? largest : std::sqrt(squares / double(terms));
            EXPECT_NEAR(d.Value / expected, 1, 1e-9);
        }
    }
    // No stretch holds a window of 2 x 300: OADEV is not there, nor the row.
    EXPECT_FALSE(gapped.At(300)[TKind::Oadev].Present);
}

TEST(GapResistance, EachGapCostsTheTermsTheRunTakenAsEvenlySpacedHasMore)
{
    // One gap: long stretches on both sides, or a short one at the end
    // (fewer windows reach across). Stretch lengths are multiples of the
    // factors, so ADEV and HDEV step alike on the run taken as one.
    const std::vector<double> f = Frequencies(640, 7);
    for (std::size_t at : {std::size_t(256), std::size_t(608)}) {
        TAnalysisOptions options;
        options.Kinds = TKindSet::All();
        options.Factors = {1, 2, 4, 8, 16, 32};
        TAnalysis gapped, joined;
        std::string error;
        ASSERT_TRUE(Analyze(Timed(f, {at}), options, gapped, error)) << error;
        options.IgnoreGaps = true;
        ASSERT_TRUE(Analyze(Timed(f, {at}), options, joined, error)) << error;
        ASSERT_TRUE(gapped.GapsLeftOut);
        ASSERT_EQ(gapped.GapList.size(), 1u);
        EXPECT_EQ(gapped.GapList[0].After, at);
        EXPECT_EQ(gapped.GapList[0].Missing, 5u);
        ASSERT_EQ(gapped.GapList[0].TermsLost.size(), gapped.Stability.size());
        ASSERT_EQ(joined.Stability.size(), gapped.Stability.size());
        for (std::size_t row = 0; row < gapped.Stability.size(); ++row)
            for (TKind k : AllKinds) {
                const TDeviation& g = gapped.Stability[row][k];
                if (!g.Present)
                    continue;
                SCOPED_TRACE(std::string(KindLabel(k)) + " at m = " + std::to_string(gapped.Stability[row].M)
                             + ", gap after " + std::to_string(at));
                EXPECT_EQ(gapped.GapList[0].TermsLost[row][std::size_t(k)] + g.Terms, joined.Stability[row][k].Terms);
            }
        // OADEV: 2m - 1 where both sides are long enough; fewer where the
        // 32 readings after the gap are short of the window.
        EXPECT_EQ(TermsAcrossGap(TKind::Oadev, 32, at, 640 - at, true, true), at == 256 ? 63u : 32u);
    }
}

TEST(GapResistance, StretchesWeighDegreesOfFreedomByTheirTerms)
{
    // Two equal stretches: twice the degrees of freedom of one.
    const std::vector<double> f = Frequencies(1000, 9);
    const TStability gapped(f, 1.0, Reference, std::vector<std::size_t>{500});
    const TStability half(std::span<const double>(f).first(500), 1.0, Reference);
    std::vector<TStabilityRow> both{gapped.At(4)}, one{half.At(4)};
    ASSERT_EQ(both[0][TKind::Oadev].Noise, one[0][TKind::Oadev].Noise);
    AddIntervals(both, 1002, OneSigmaConfidence, false, TDeviation::NaN, std::vector<std::size_t>{500, 500});
    AddIntervals(one, 501, OneSigmaConfidence);
    for (TKind k : {TKind::Adev, TKind::Oadev, TKind::Mdev, TKind::Ohdev})
        EXPECT_NEAR(both[0][k].Edf / one[0][k].Edf, 2, 1e-12) << KindLabel(k);
}

TEST(GapResistance, TheLongestStretchOnRequestAndWhatTheReportSays)
{
    const std::vector<double> f = Frequencies(400, 11);
    TAnalysisOptions options;
    options.LongestStretch = true;
    TAnalysis a;
    std::string error;
    ASSERT_TRUE(Analyze(Timed(f, {100, 150}), options, a, error)) << error;
    EXPECT_FALSE(a.GapsLeftOut);
    EXPECT_EQ(a.StretchBegin, 150u);
    EXPECT_EQ(a.StretchCount, 250u);
    EXPECT_NE(FormatTextReport(a, {}, 0).find("the longest stretch without a gap"), std::string::npos);

    options.IgnoreGaps = true;
    EXPECT_FALSE(Analyze(Timed(f, {100, 150}), options, a, error));
    EXPECT_NE(error.find("exclude each other"), std::string::npos);

    ASSERT_TRUE(Analyze(Timed(f, {100, 150}), {}, a, error)) << error;
    EXPECT_TRUE(a.GapsLeftOut);
    EXPECT_EQ(a.StretchCount, 400u);
    EXPECT_EQ(a.Intervals, 400u);
    const std::string text = FormatTextReport(a, {}, 0);
    EXPECT_NE(text.find("with their 2 gaps left as gaps"), std::string::npos) << text;
    EXPECT_NE(text.find("after reading 100 (2027-01-15T08:01:39.000000Z): 6 s, about 5 readings missing"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("gap 2: 1 at m = 1, 3 at m = 2, 7 at m = 4"), std::string::npos) << text;
    const std::string json = FormatJsonReport(a, {});
    EXPECT_NE(json.find("\"handling\":\"terms across gaps left out\""), std::string::npos) << json;
    EXPECT_NE(json.find("\"after_reading\":150,"), std::string::npos) << json;
    EXPECT_NE(json.find("\"terms_lost\":[{\"m\":1,\"adev\":1,\"oadev\":1,"), std::string::npos) << json;
}

TEST(GapResistance, ReadingsTakenOverGiveTheSameReportAsReadingsCopied)
{
    // The analysis may take a run's frequencies for its phase (kv512-stats
    // without a plot) instead of copying them: in place, every gap's empty
    // slot, the longest stretch, the drift taken out and the outlier screen
    // must come out as they do from a copy.
    std::vector<double> f = Frequencies(600, 17);
    f[321] *= 1 + 1e-6;  // an outlier for the screen
    const std::vector<std::size_t> breaks = {1, 100, 150, 151, 599};
    TAnalysisOptions gapsLeftOut, longest, drift, outliers, phase;
    gapsLeftOut.Kinds = TKindSet::All();
    longest.LongestStretch = true;
    drift.RemoveDrift = true;
    drift.Kinds = TKindSet::All();
    outliers.OutlierK = 5;
    for (const TAnalysisOptions* options : {&gapsLeftOut, &longest, &drift, &outliers}) {
        const TReadings copied = Timed(f, breaks);
        TReadings taken = Timed(f, breaks);
        TAnalysis a, b;
        std::string error;
        ASSERT_TRUE(Analyze(copied, *options, a, error)) << error;
        ASSERT_TRUE(Analyze(std::move(taken), *options, b, error)) << error;
        EXPECT_EQ(FormatJsonReport(b, {}), FormatJsonReport(a, {}));
        EXPECT_EQ(copied.FrequencyMhz, f);
        EXPECT_EQ(taken.TimeUs, copied.TimeUs);
    }
    // Time errors given as a column, the phase made from them in place.
    phase.Input = TQuantity::Phase;
    phase.Tau0 = 1;
    phase.Kinds = TKindSet::All();
    const TStability fromFrequencies(f, 1.0, Reference);
    TReadings column;
    column.FrequencyMhz.assign(fromFrequencies.PhaseData().begin(), fromFrequencies.PhaseData().end());
    TAnalysis a, b;
    std::string error;
    ASSERT_TRUE(Analyze(column, phase, a, error)) << error;
    ASSERT_TRUE(Analyze(std::move(column), phase, b, error)) << error;
    EXPECT_EQ(FormatJsonReport(b, {}), FormatJsonReport(a, {}));
}

TEST(GapResistance, TheJsonListsTheFirstTenThousandGaps)
{
    // Pairs of readings between pauses: 10,500 gaps.
    TReadings r;
    for (int i = 0; i < 21002; ++i) {
        r.FrequencyMhz.push_back(Reference * (1 + 1e-9 * (i % 7)));
        r.TimeUs.push_back(1'800'000'000'000'000 + int64_t(i / 2) * 3'000'000 + int64_t(i % 2) * 1'000'000);
    }
    TAnalysis a;
    std::string error;
    ASSERT_TRUE(Analyze(r, {}, a, error)) << error;
    ASSERT_EQ(a.Gaps, 10500u);
    const std::string json = FormatJsonReport(a, {});
    std::size_t listed = 0;
    for (std::size_t at = 0; (at = json.find("\"after_reading\"", at)) != std::string::npos; ++at)
        ++listed;
    EXPECT_EQ(listed, TAnalysis::MaxGapsListed);
    EXPECT_NE(json.find("\"count\":10500,"), std::string::npos);
    EXPECT_NE(FormatTextReport(a, {}, 0).find("... and 10480 more (the first 10000 in the JSON)"), std::string::npos);
}

}  // namespace
}  // namespace kv512
