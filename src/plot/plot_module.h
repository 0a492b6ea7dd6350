// The plot module, opened only when a plot is asked for: kv512-stats without
// --plot (and with --version or --help) maps no Qt library at all. The module
// is looked for where the package installs it, relative to the running
// program (../lib/.../kv512-monitor/), then beside the program (the build
// tree). It stays loaded until the program ends (Qt is not made to be
// unloaded). No Qt here.
#pragma once

#include "plot_run.h"

#include <string>
#include <vector>

namespace kv512 {

// The places the module is looked for, in order, for a program in programDir.
std::vector<std::string> PlotModulePlaces(const std::string& programDir);

// Opens the module and draws runs into path. False with the reason when the
// module is missing, cannot be loaded or is of another build, or when the
// plot cannot be written.
bool WritePlotWithModule(const std::string& path, const std::vector<TPlotRun>& runs, std::string& error);

// The same module writes the chart window's SVG pictures (TWriteSvg).
bool WriteSvgWithModule(const std::string& path, int width, int height, const std::string& title,
                        const std::function<void(QPainter&)>& draw, std::string& error);

}  // namespace kv512
