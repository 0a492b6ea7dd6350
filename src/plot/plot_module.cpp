#include "plot_module.h"

#include <dlfcn.h>
#include <filesystem>
#include <limits.h>
#include <string_view>
#include <unistd.h>

#ifndef KV512_VERSION
#error "KV512_VERSION comes from the project's version in CMake"
#endif
#if !defined(KV512_PLOT_MODULE_FILE) || !defined(KV512_PLOT_MODULE_FROM_PROGRAM)
#error "the plot module's name and installed place come from CMake"
#endif

namespace kv512 {
namespace {

// The folder of the running program, from the kernel (not argv[0], which
// may be a bare name found on PATH).
std::string ProgramDir()
{
    char path[PATH_MAX];
    const ssize_t n = ::readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0)
        return ".";
    const std::string_view exe(path, static_cast<std::size_t>(n));
    const std::size_t slash = exe.rfind('/');
    return slash == std::string_view::npos ? std::string(".") : std::string(exe.substr(0, slash));
}

}  // namespace

std::vector<std::string> PlotModulePlaces(const std::string& programDir)
{
    const std::filesystem::path program(programDir);
    return {(program / KV512_PLOT_MODULE_FROM_PROGRAM / KV512_PLOT_MODULE_FILE).lexically_normal().string(),
            (program / KV512_PLOT_MODULE_FILE).lexically_normal().string()};
}

// The module's entry, or null with the reason. `missing` begins the reason
// when no module is found.
const TPlotModuleEntry* OpenPlotModule(const std::string& missing, std::string& error)
{
    const std::vector<std::string> places = PlotModulePlaces(ProgramDir());
    for (const std::string& place : places) {
        if (::access(place.c_str(), F_OK) != 0)
            continue;
        // Never closed: Qt's libraries stay for the rest of the program.
        void* module = ::dlopen(place.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!module) {
            const char* why = ::dlerror();
            error = "cannot load the plot module " + place + ": " + (why ? why : "unknown reason");
            return nullptr;
        }
        const auto* entry = static_cast<const TPlotModuleEntry*>(::dlsym(module, PlotEntryName));
        if (!entry || !entry->Write || !entry->Version) {
            error = "the plot module " + place + " is not kv512-stats' plot module";
            return nullptr;
        }
        if (std::string_view(entry->Version) != KV512_VERSION) {
            error = "the plot module " + place + " is of version " + entry->Version + ", not " KV512_VERSION;
            return nullptr;
        }
        return entry;
    }
    error = missing + ": the plot module is missing (looked for " + places.front() + ")";
    return nullptr;
}

bool WritePlotWithModule(const std::string& path, const std::vector<TPlotRun>& runs, std::string& error)
{
    const TPlotModuleEntry* entry = OpenPlotModule("cannot draw the plot", error);
    return entry && entry->Write(path, runs, error);
}

bool WriteSvgWithModule(const std::string& path, int width, int height, const std::string& title,
                        const std::function<void(QPainter&)>& draw, std::string& error)
{
    const TPlotModuleEntry* entry = OpenPlotModule("cannot write SVG", error);
    return entry && entry->WriteSvg(path, width, height, title, draw, error);
}

}  // namespace kv512
