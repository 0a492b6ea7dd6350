// What kv512-stats hands to its plot: the runs to draw. Shared by the program
// and the plot module it opens at run time (plot_module.h), so this header
// holds no Qt.
#pragma once

#include "analysis.h"
#include "readings.h"

#include <functional>
#include <string>
#include <vector>

class QPainter;  // only passed through: the module's side draws

namespace kv512 {

inline constexpr int PlotWidth = 1200;
inline constexpr int PlotHeight = 800;

struct TPlotRun {
    std::string Name;  // in the legend when there are several
    const TReadings* Readings = nullptr;
    const TAnalysis* Analysis = nullptr;
};

// Draws runs into the file at path; false with the reason when it cannot.
using TWritePlot = bool (*)(const std::string& path, const std::vector<TPlotRun>& runs, std::string& error);

// What the plot module exports under the C name PlotEntryName. Version is
// the project's version the module was built with: a module of another build
// is refused rather than handed types whose layout may differ.
// For the monitor's chart window: a picture of width x height pixels, drawn
// by `draw`, written as SVG to path with `title`. The window program maps Qt
// Svg only when a picture is saved this way.
using TWriteSvg = bool (*)(const std::string& path, int width, int height, const std::string& title,
                           const std::function<void(QPainter&)>& draw, std::string& error);

struct TPlotModuleEntry {
    const char* Version;
    TWritePlot Write;
    TWriteSvg WriteSvg;
};
inline constexpr const char* PlotEntryName = "kv512_plot_entry";

}  // namespace kv512
