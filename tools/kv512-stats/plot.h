// The picture of an analysed run: fractional frequency against time with the
// drift line, and the stability figures against tau on log-log axes, in one
// 1200 x 800 image (PNG or SVG by the file's name). Drawn with Qt Charts
// without any display: the offscreen platform is used whatever the session.
// Runs on the calling thread; makes the QApplication it needs if there is none.
#pragma once

#include "analysis.h"
#include "readings.h"

#include <string>

namespace kv512 {

inline constexpr int PlotWidth = 1200;
inline constexpr int PlotHeight = 800;

// Returns false with the reason when the file cannot be written.
bool WritePlot(const std::string& path, const TReadings& readings, const TAnalysis& analysis, std::string& error);

}  // namespace kv512
