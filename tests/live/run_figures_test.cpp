// The run's running figures and stability against kv512-stats' own analysis
// of the same readings (analysis.h), and the axes' ticks and units.
#include "analysis.h"
#include "axis_ticks.h"
#include "fraction_units.h"
#include "live_run.h"
#include "run_stability.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>

namespace kv512 {
namespace {

constexpr int64_t Start = 1'800'000'000'000'000;

// A 10 MHz oscillator with white frequency noise and a linear drift, read
// every `spacing` seconds with a little jitter; `skip` readings missing.
struct TSynthetic {
    TLiveRun Run;
    TReadings Readings;

    TSynthetic(std::size_t n, double spacing, double white, double driftPerS, const std::vector<std::size_t>& skip = {})
    {
        std::mt19937 random(42);
        std::normal_distribution<double> noise(0, white);
        std::uniform_int_distribution<int> jitter(-2000, 2000);
        for (std::size_t i = 0; i < n; ++i) {
            if (std::find(skip.begin(), skip.end(), i) != skip.end())
                continue;
            const double t = double(i) * spacing;
            TTimedMeasurement m;
            m.Frequency = float(10.0 * (1 + driftPerS * t + noise(random)));
            m.Arrived =
                TArrivalTime(std::chrono::microseconds(Start + int64_t(std::llround(t * 1e6)) + jitter(random)));
            Run.Add(m);
            Readings.FrequencyMhz.push_back(m.Frequency);
            Readings.TimeUs.push_back(m.Arrived.time_since_epoch().count());
        }
    }

    TAnalysis Analysis(const TAnalysisOptions& options = {}) const
    {
        TAnalysis a;
        std::string error;
        EXPECT_TRUE(Analyze(Readings, options, a, error)) << error;
        return a;
    }
};

TEST(RunStatistics, MeanSpreadAndDriftAgreeWithTheRunsAnalysis)
{
    TSynthetic s(5000, 1.0, 1e-6, 2e-10);
    const TAnalysis a = s.Analysis();
    const TRunStatistics& r = s.Run.Statistics();
    EXPECT_EQ(r.Count(), a.Count);
    EXPECT_DOUBLE_EQ(r.SpanS(), a.SpanS);
    EXPECT_NEAR(r.MeanMhz(), a.MeanMhz, 1e-12);
    EXPECT_NEAR(r.StdDevMhz() / a.StdDevMhz, 1, 1e-9);
    EXPECT_NEAR(r.DriftMhzPerS() / a.DriftMhzPerS, 1, 1e-9);

    // The standard error of the slope: the residuals' deviation over the
    // spread of the times.
    double mean = 0;
    for (int64_t t : s.Readings.TimeUs)
        mean += double(t - Start) * 1e-6;
    mean /= double(s.Readings.TimeUs.size());
    double spread = 0;
    for (int64_t t : s.Readings.TimeUs)
        spread += std::pow(double(t - Start) * 1e-6 - mean, 2);
    EXPECT_NEAR(r.DriftErrorMhzPerS() / (a.ResidualStdDevHz * 1e-6 / std::sqrt(spread)), 1, 1e-6);
    // The drift put in (2e-10 per second of 10 MHz) lies within a few standard errors.
    EXPECT_NEAR(r.DriftMhzPerS(), 10 * 2e-10, 4 * r.DriftErrorMhzPerS());
    EXPECT_NEAR(r.FitMhzAt(a.MeanTimeS), a.MeanMhz, 1e-12);
}

TEST(RunStatistics, FewReadingsHaveNoFiguresYet)
{
    TRunStatistics r;
    EXPECT_TRUE(std::isnan(r.MeanMhz()));
    r.Add(Start, 10);
    EXPECT_EQ(r.MeanMhz(), 10);
    EXPECT_TRUE(std::isnan(r.StdDevMhz()));
    r.Add(Start + 1'000'000, 10);
    EXPECT_EQ(r.StdDevMhz(), 0);
    EXPECT_TRUE(std::isnan(r.DriftMhzPerS()));
    r.Add(Start + 2'000'000, 10);
    EXPECT_EQ(r.DriftMhzPerS(), 0);
    EXPECT_EQ(r.DriftErrorMhzPerS(), 0);
    TRunStatistics sameTime;
    for (int i = 0; i < 3; ++i)
        sameTime.Add(Start, 10 + i);
    EXPECT_TRUE(std::isnan(sameTime.DriftMhzPerS()));
}

TEST(RunStatistics, StaysExactOverLongRunsNearALargeFrequency)
{
    // A million readings of 1 GHz: the running figures do not lose the
    // digits a plain sum of squares would.
    TRunStatistics r;
    for (int i = 0; i < 1'000'000; ++i)
        r.Add(Start + int64_t(i) * 1'000'000, 1000.0 + (i % 2 ? 1e-6 : -1e-6));
    EXPECT_NEAR(r.MeanMhz(), 1000.0, 1e-12);
    EXPECT_NEAR(r.StdDevMhz(), 1e-6, 1e-12);
    EXPECT_NEAR(r.DriftMhzPerS(), 0, 1e-15);
}

TEST(RunStability, SameFiguresAsTheRunsAnalysis)
{
    TSynthetic s(4000, 0.4, 1e-6, 0);
    const TAnalysis a = s.Analysis();
    const TRunStability st = ComputeRunStability(s.Run.Held(), s.Run.Count(), a.ReferenceMhz);
    EXPECT_DOUBLE_EQ(st.Tau0, a.Tau0);
    EXPECT_EQ(st.Gaps, 0u);
    ASSERT_EQ(st.Points.size(), a.Stability.size());
    for (std::size_t i = 0; i < st.Points.size(); ++i) {
        EXPECT_EQ(st.Points[i].M, a.Stability[i].M);
        const TDeviation& oadev = a.Stability[i][TKind::Oadev];
        const TDeviation& mdev = a.Stability[i][TKind::Mdev];
        EXPECT_DOUBLE_EQ(st.Points[i].Oadev.Value, oadev.Value);
        EXPECT_DOUBLE_EQ(st.Points[i].Mdev.Value, mdev.Value);
        // The same chi-squared intervals as kv512-stats' table.
        EXPECT_DOUBLE_EQ(st.Points[i].Oadev.Low, oadev.Low);
        EXPECT_DOUBLE_EQ(st.Points[i].Oadev.High, oadev.High);
        EXPECT_DOUBLE_EQ(st.Points[i].Mdev.Low, mdev.Low);
        EXPECT_DOUBLE_EQ(st.Points[i].Mdev.High, mdev.High);
        EXPECT_LT(st.Points[i].Oadev.Low, st.Points[i].Oadev.Value);
        EXPECT_GT(st.Points[i].Oadev.High, st.Points[i].Oadev.Value);
    }
    // White frequency noise: sigma(tau0) is the noise's level, and the
    // deviation falls as tau^-1/2.
    EXPECT_NEAR(st.Points[0].Oadev.Value, 1e-6, 0.05e-6);
    const double slope = std::log(st.Points[4].Oadev.Value / st.Points[0].Oadev.Value) / std::log(16.0);
    EXPECT_NEAR(slope, -0.5, 0.08);
}

TEST(RunStability, GapsLeftOutAsTheRunsAnalysisLeavesThem)
{
    // Readings 100..102 and 450..451 lost: the whole run is analysed, every
    // sum leaving out the terms that reach across a gap, as kv512-stats does.
    TSynthetic s(600, 1.0, 1e-6, 0, {100, 101, 102, 450, 451});
    const TAnalysis a = s.Analysis();
    ASSERT_TRUE(a.GapsLeftOut);
    const TRunStability st = ComputeRunStability(s.Run.Held(), s.Run.Count(), a.ReferenceMhz);
    EXPECT_EQ(st.Gaps, 2u);
    EXPECT_EQ(st.Gaps, a.Gaps);
    EXPECT_NEAR(st.LongestGapS, 4.0, 0.01);
    ASSERT_EQ(st.Points.size(), a.Stability.size());
    // Equal, or both unknown (an interval where too few terms are left).
    const auto same = [](double live, double stats) {
        return (std::isnan(live) && std::isnan(stats)) || live == stats;
    };
    for (std::size_t i = 0; i < st.Points.size(); ++i) {
        for (const auto& [live, kind] :
             {std::pair{st.Points[i].Oadev, TKind::Oadev}, {st.Points[i].Mdev, TKind::Mdev}}) {
            const TDeviation& d = a.Stability[i][kind];
            EXPECT_TRUE(same(live.Value, d.Value) && same(live.Low, d.Low) && same(live.High, d.High))
                << "m " << st.Points[i].M << ": " << live.Value << " (" << live.Low << " .. " << live.High
                << ") against " << d.Value << " (" << d.Low << " .. " << d.High << ")";
        }
    }
    EXPECT_FALSE(std::isnan(st.Points.front().Oadev.Low));
    // Octaves up to a quarter of the 595 readings, not of the longest stretch (347).
    EXPECT_EQ(st.Points.back().M, 128u);
}

TEST(RunStability, ReadsOnlyTheCountGivenAndNeedsEightReadings)
{
    TSynthetic s(100, 1.0, 1e-6, 0);
    EXPECT_EQ(ComputeRunStability(s.Run.Held(), 50, 10.0).Count, 50u);
    EXPECT_TRUE(ComputeRunStability(s.Run.Held(), 7, 10.0).Points.empty());
    EXPECT_FALSE(ComputeRunStability(s.Run.Held(), 8, 10.0).Points.empty());
    EXPECT_TRUE(ComputeRunStability(s.Run.Held(), 100, 0.0).Points.empty());
    EXPECT_TRUE(ComputeRunStability(s.Run.Held(), 0, 10.0).Points.empty());
}

TEST(FractionScale, ChosenBySize)
{
    struct {
        double Magnitude;
        const char* Name;
    } const cases[] = {{3e-5, "ppm"}, {1e-6, "ppm"},  {-2e-6, "ppm"}, {9.9e-7, "ppb"},
                       {1e-9, "ppb"}, {5e-11, "ppt"}, {0, "ppt"},     {NAN, "ppt"}};
    for (const auto& c : cases)
        EXPECT_STREQ(ChooseFractionScale(c.Magnitude).Name, c.Name) << c.Magnitude;
}

TEST(AxisTicks, LinearStepsOfOneTwoOrFive)
{
    const TLinearTicks t = LinearTicks(-0.37, 2.1, 6);
    EXPECT_DOUBLE_EQ(t.Step, 0.5);
    EXPECT_EQ(t.Values, (std::vector<double>{0.0, 0.5, 1.0, 1.5, 2.0}));
    EXPECT_DOUBLE_EQ(LinearTicks(0, 1e-9 * 7, 10).Step, 1e-9);
    EXPECT_TRUE(LinearTicks(1, 1, 5).Values.empty());
}

TEST(AxisTicks, LogTicksLabelDecadesAndBetweenThemOnShortAxes)
{
    const auto labelled = [](const std::vector<TLogTick>& ticks) {
        std::vector<double> out;
        for (const TLogTick& t : ticks)
            if (t.Labelled)
                out.push_back(t.Value);
        return out;
    };
    // Five decades: the decades only.
    const auto wide = LogTicks(1e-9, 1e-4);
    EXPECT_EQ(wide.size(), 46u);
    EXPECT_EQ(labelled(wide).size(), 6u);
    // A decade and a half: 2 and 5 between the decades as well.
    const auto shorter = labelled(LogTicks(0.3, 20));
    ASSERT_EQ(shorter.size(), 6u);  // 0.5 1 2 5 10 20
    EXPECT_NEAR(shorter[0], 0.5, 1e-12);
    EXPECT_NEAR(shorter[5], 20, 1e-12);
    // Within one decade: every tick labelled.
    const auto narrow = LogTicks(3e-7, 8e-7);
    EXPECT_EQ(narrow.size(), 6u);
    EXPECT_EQ(labelled(narrow).size(), 6u);
    EXPECT_TRUE(LogTicks(0, 1).empty());
}

}  // namespace
}  // namespace kv512
