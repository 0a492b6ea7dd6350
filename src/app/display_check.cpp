#include "display_check.h"

#include <xcb/xcb.h>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <vector>

namespace kv512 {
namespace {

std::vector<std::string> Split(const std::string& list)
{
    std::vector<std::string> names;
    size_t start = 0;
    while (start <= list.size()) {
        const size_t end = std::min(list.find(';', start), list.size());
        if (end > start)
            names.push_back(list.substr(start, end - start));
        start = end + 1;
    }
    return names;
}

std::string Value(const TDisplaySetting& setting, const char* name)
{
    const char* value = setting.Environment(name);
    return value ? value : "";
}

// The platforms Qt tries, in its order: -platform, else QT_QPA_PLATFORM,
// else the session's kind. Without any of them both are possible.
std::vector<std::string> Candidates(const TDisplaySetting& setting)
{
    if (!setting.PlatformArgument.empty())
        return Split(setting.PlatformArgument);
    if (const std::string chosen = Value(setting, "QT_QPA_PLATFORM"); !chosen.empty())
        return Split(chosen);
    return {"wayland", "xcb"};
}

bool IsX(const std::string& platform)
{
    return platform == "xcb";
}
bool IsWayland(const std::string& platform)
{
    return platform.rfind("wayland", 0) == 0;
}

std::string WaylandSocketPath(const TDisplaySetting& setting)
{
    std::string name = Value(setting, "WAYLAND_DISPLAY");
    if (name.empty())
        name = "wayland-0";
    if (name.front() == '/')
        return name;
    const std::string runtime = Value(setting, "XDG_RUNTIME_DIR");
    return runtime.empty() ? std::string() : runtime + "/" + name;
}

// With xcb, as Qt's X platform connects: Xlib's own set-up would touch
// code the window never uses.
bool XOpens(const std::string& name)
{
    xcb_connection_t* connection = xcb_connect(name.c_str(), nullptr);
    const bool opens = xcb_connection_has_error(connection) == 0;
    xcb_disconnect(connection);
    return opens;
}

bool WaylandAnswers(const std::string& path)
{
    sockaddr_un address{};
    if (path.size() >= sizeof address.sun_path)
        return false;
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.c_str(), path.size());
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    const bool answers = connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    close(fd);
    return answers;
}

}  // namespace

std::optional<std::string> DisplayProblem(const TDisplaySetting& setting)
{
    const std::vector<std::string> platforms = Candidates(setting);
    bool x = false, wayland = false;
    for (const std::string& given : platforms) {
        const std::string platform = given.substr(0, given.find(':'));  // "name:options"
        if (IsX(platform))
            x = true;
        else if (IsWayland(platform))
            wayland = true;
        else
            return std::nullopt;  // a platform with no display server to reach
    }
    const std::string xName = setting.XDisplayArgument.empty() ? Value(setting, "DISPLAY") : setting.XDisplayArgument;
    if (x && !xName.empty() && setting.XDisplayAnswers(xName))
        return std::nullopt;
    const std::string waylandName = Value(setting, "WAYLAND_DISPLAY");
    if (wayland && !Value(setting, "WAYLAND_SOCKET").empty())
        return std::nullopt;  // a connection handed over by the compositor
    const std::string socketPath = WaylandSocketPath(setting);
    if (wayland && !socketPath.empty() && setting.WaylandSocketAnswers(socketPath))
        return std::nullopt;

    std::string message = "kv512-monitor: no display to open the window on:";
    if (x)
        message += xName.empty() ? " DISPLAY is not set" : " DISPLAY=" + xName + " does not answer";
    if (x && wayland)
        message += ",";
    if (wayland)
        message += waylandName.empty() ? " WAYLAND_DISPLAY is not set"
                                       : " WAYLAND_DISPLAY=" + waylandName + " does not answer";
    return message;
}

std::optional<std::string> DisplayProblem(int argc, char** argv)
{
    TDisplaySetting setting;
    for (int i = 1; i + 1 < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "-platform" || arg == "--platform")
            setting.PlatformArgument = argv[i + 1];
        else if (arg == "-display" || arg == "--display")
            setting.XDisplayArgument = argv[i + 1];
    }
    setting.Environment = [](const char* name) { return std::getenv(name); };
    setting.XDisplayAnswers = XOpens;
    setting.WaylandSocketAnswers = WaylandAnswers;
    return DisplayProblem(setting);
}

}  // namespace kv512
