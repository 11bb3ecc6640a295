#include "app/shell/DisplayCheck.h"

#include "core/base/ErrorText.h"

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>
#include <vector>
#include <xcb/xcb.h>

namespace quarnel
{

namespace
{

enum class Windowing { x11, wayland, other };

Windowing windowingOf(const std::string &platform)
{
    // A platform may carry its options after a colon ("xcb:nograb"); the Wayland plugin has an EGL variant.
    const std::string name = platform.substr(0, platform.find(':'));
    if (name == "xcb")
        return Windowing::x11;
    if (name == "wayland" || name == "wayland-egl")
        return Windowing::wayland;
    return Windowing::other;
}

std::vector<std::string> platformsOf(const std::string &list)
{
    std::vector<std::string> platforms;
    std::size_t start = 0;
    while (start <= list.size()) {
        const std::size_t end = std::min(list.find(';', start), list.size());
        std::string name = list.substr(start, end - start);
        const auto first = name.find_first_not_of(" \t");
        if (first != std::string::npos)
            platforms.push_back(name.substr(first, name.find_last_not_of(" \t") - first + 1));
        start = end + 1;
    }
    return platforms;
}

std::string getenvOrEmpty(const char *name)
{
    const char *value = std::getenv(name);
    return value ? value : "";
}

// Empty when the windowing system answers; otherwise why not. `requested`: QT_QPA_PLATFORM named it, so an unset
// variable is worth saying.
std::string tryWindowing(
    Windowing windowing, const DisplayEnvironment &environment, const DisplayProbes &probes, bool requested)
{
    if (windowing == Windowing::x11) {
        if (environment.x11Display.empty())
            return requested ? "QT_QPA_PLATFORM asks for X11, but DISPLAY is not set" : "";
        const std::string refusal = probes.x11(environment.x11Display);
        return refusal.empty() ? "" : "the X display \"" + environment.x11Display + "\" " + refusal;
    }
    if (environment.waylandSocket)
        return "";
    if (environment.waylandDisplay.empty())
        return requested ? "QT_QPA_PLATFORM asks for Wayland, but WAYLAND_DISPLAY is not set" : "";
    const std::string path = waylandSocketPath(environment);
    if (path.empty())
        return "the Wayland display \"" + environment.waylandDisplay + "\" cannot be found: XDG_RUNTIME_DIR is not set";
    const std::string refusal = probes.wayland(path);
    return refusal.empty() ? "" : "the Wayland display \"" + environment.waylandDisplay + "\" " + refusal;
}

bool isSet(Windowing windowing, const DisplayEnvironment &environment)
{
    return windowing == Windowing::x11 ? !environment.x11Display.empty()
                                       : environment.waylandSocket || !environment.waylandDisplay.empty();
}

DisplayCheck unusable(const std::vector<std::string> &reasons)
{
    std::string line = "Quarnel cannot show its windows: ";
    for (std::size_t i = 0; i < reasons.size(); ++i)
        line += (i ? "; " : "") + reasons[i];
    return DisplayCheck{false, "", line + "."};
}

} // namespace

DisplayEnvironment DisplayEnvironment::current()
{
    DisplayEnvironment environment;
    environment.platform = getenvOrEmpty("QT_QPA_PLATFORM");
    environment.x11Display = getenvOrEmpty("DISPLAY");
    environment.waylandDisplay = getenvOrEmpty("WAYLAND_DISPLAY");
    environment.waylandSocket = !getenvOrEmpty("WAYLAND_SOCKET").empty();
    environment.runtimeDirectory = getenvOrEmpty("XDG_RUNTIME_DIR");
    environment.sessionType = getenvOrEmpty("XDG_SESSION_TYPE");
    return environment;
}

DisplayProbes DisplayProbes::real()
{
    DisplayProbes probes;
    probes.x11 = [](const std::string &display) -> std::string {
        // A server that resets when its last client leaves (Xvfb does by default) refuses connections for a moment
        // after that: try again for about a second before calling the display refusing.
        int error = 0;
        for (int attempt = 0; attempt < 10; ++attempt) {
            if (attempt > 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            xcb_connection_t *connection = xcb_connect(display.c_str(), nullptr);
            error = xcb_connection_has_error(connection);
            if (error == 0) {
                // Kept open for the run: closing it could leave the server without clients and make it reset
                // just as the toolkit connects.
                static xcb_connection_t *const held = connection;
                if (held != connection)
                    xcb_disconnect(connection);
                return "";
            }
            xcb_disconnect(connection);
            if (error == XCB_CONN_CLOSED_PARSE_ERR || error == XCB_CONN_CLOSED_INVALID_SCREEN)
                break;
        }
        switch (error) {
        case 0:
            return "";
        case XCB_CONN_CLOSED_PARSE_ERR:
            return "is not a display name";
        case XCB_CONN_CLOSED_INVALID_SCREEN:
            return "has no such screen";
        default:
            return "refused the connection";
        }
    };
    probes.wayland = [](const std::string &socketPath) -> std::string {
        sockaddr_un address = {};
        address.sun_family = AF_UNIX;
        if (socketPath.size() >= sizeof address.sun_path)
            return "refused the connection (" + errorDescription(ENAMETOOLONG) + ")";
        std::memcpy(address.sun_path, socketPath.c_str(), socketPath.size() + 1);
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0)
            return "refused the connection (" + errorDescription(errno) + ")";
        const int connected = ::connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address);
        const int error = errno;
        ::close(fd);
        return connected == 0 ? "" : "refused the connection (" + errorDescription(error) + ")";
    };
    return probes;
}

std::string waylandSocketPath(const DisplayEnvironment &environment)
{
    if (!environment.waylandDisplay.empty() && environment.waylandDisplay.front() == '/')
        return environment.waylandDisplay;
    if (environment.runtimeDirectory.empty())
        return "";
    return environment.runtimeDirectory + "/" + environment.waylandDisplay;
}

DisplayCheck checkDisplay(const DisplayEnvironment &environment, const DisplayProbes &probes)
{
    const std::vector<std::string> requested = platformsOf(environment.platform);
    if (!requested.empty()) {
        // Qt tries the listed platforms in turn; one that needs no display always succeeds.
        std::vector<std::string> reasons;
        for (const std::string &platform : requested) {
            const Windowing windowing = windowingOf(platform);
            if (windowing == Windowing::other)
                return {};
            std::string reason = tryWindowing(windowing, environment, probes, true);
            if (reason.empty())
                return {};
            reasons.push_back(std::move(reason));
        }
        return unusable(reasons);
    }

    if (!isSet(Windowing::x11, environment) && !isSet(Windowing::wayland, environment))
        return unusable({"there is no display (neither DISPLAY nor WAYLAND_DISPLAY is set)"});
    // Qt's own choice follows the session type and is X11 otherwise; the other windowing system stands in when
    // that one has no display.
    const Windowing preferred = environment.sessionType == "wayland" ? Windowing::wayland : Windowing::x11;
    const Windowing other = preferred == Windowing::x11 ? Windowing::wayland : Windowing::x11;
    std::vector<std::string> reasons;
    if (isSet(preferred, environment)) {
        std::string reason = tryWindowing(preferred, environment, probes, false);
        if (reason.empty())
            return {};
        reasons.push_back(std::move(reason));
    }
    if (isSet(other, environment)) {
        std::string reason = tryWindowing(other, environment, probes, false);
        if (reason.empty())
            return DisplayCheck{true, other == Windowing::wayland ? "wayland" : "xcb", ""};
        reasons.push_back(std::move(reason));
    }
    return unusable(reasons);
}

} // namespace quarnel
