// The stability of a run as it stands: the overlapping Allan and modified
// Allan deviations at octave tau (m = 1, 2, 4, ... up to a quarter of the
// readings) with their 68.3 % confidence intervals (chi-squared, with the
// degrees of freedom of the noise identified at each tau), computed by the
// analysis library (stability.h, intervals.h) as kv512-stats computes them
// by default: over the whole run, every sum leaving out the terms that would
// reach across a gap, so a lost reading costs a few terms, not half the run.
//
// tau0 is the median spacing of the readings' times; a gap is a spacing over
// 1.5 tau0 (the rules of analysis.h). No Qt.
//
// Threads: ComputeRunStability reads the store's first `count` readings and
// may run on any thread while the store's writer goes on appending.
#pragma once

#include "run_store.h"

#include <cstddef>
#include <limits>
#include <vector>

namespace kv512 {

struct TDeviationInterval {
    double Value = std::numeric_limits<double>::quiet_NaN();  // NaN without terms
    double Low = std::numeric_limits<double>::quiet_NaN();    // the 68.3 % interval; NaN where
    double High = std::numeric_limits<double>::quiet_NaN();   // it is not known
};

struct TStabilityPoint {
    std::size_t M = 0;
    double Tau = 0;  // seconds
    TDeviationInterval Oadev, Mdev;
};

struct TRunStability {
    std::size_t Count = 0;  // readings looked at
    double Tau0 = 0;        // seconds; 0 below 2 readings
    std::size_t Gaps = 0;
    double LongestGapS = 0;
    double ReferenceMhz = 0;
    std::vector<TStabilityPoint> Points;  // empty below 8 readings
};

// referenceMhz turns frequencies into fractional frequency; must not be 0.
TRunStability ComputeRunStability(const TRunStore& store, std::size_t count, double referenceMhz);

}  // namespace kv512
