#include "app/shell/DisplayCheck.h"

#include "core/base/ErrorText.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonObject>
#include <QLibrary>
#include <QLibraryInfo>
#include <QPluginLoader>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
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

std::string displayName(Windowing windowing, const DisplayEnvironment &environment)
{
    if (windowing == Windowing::x11)
        return "the X display \"" + environment.x11Display + "\"";
    if (environment.waylandDisplay.empty())
        return "the Wayland connection in WAYLAND_SOCKET";
    return "the Wayland display \"" + environment.waylandDisplay + "\"";
}

// Empty when the windowing system can be used through `platform`; otherwise why not. `requested`: QT_QPA_PLATFORM
// named it, so an unset variable is worth saying.
std::string tryWindowing(Windowing windowing,
    const std::string &platform,
    const DisplayEnvironment &environment,
    const DisplayProbes &probes,
    bool requested)
{
    if (windowing == Windowing::x11) {
        if (environment.x11Display.empty())
            return requested ? "QT_QPA_PLATFORM asks for X11, but DISPLAY is not set" : "";
    } else if (!environment.waylandSocket && environment.waylandDisplay.empty()) {
        return requested ? "QT_QPA_PLATFORM asks for Wayland, but WAYLAND_DISPLAY is not set" : "";
    }
    // Without its plugin Qt aborts however well the display answers.
    if (!probes.plugin(platformPluginFolders(environment), platform)) {
        return displayName(windowing, environment) + " needs Qt's platform plugin \"" + platform
            + "\", which is not installed" + (windowing == Windowing::wayland ? " (package qt6-wayland)" : "");
    }
    if (windowing == Windowing::x11) {
        const std::string refusal = probes.x11(environment.x11Display);
        return refusal.empty() ? "" : displayName(windowing, environment) + " " + refusal;
    }
    if (environment.waylandSocket)
        return "";
    const std::string path = waylandSocketPath(environment);
    if (path.empty())
        return displayName(windowing, environment) + " cannot be found: XDG_RUNTIME_DIR is not set";
    const std::string refusal = probes.wayland(path);
    return refusal.empty() ? "" : displayName(windowing, environment) + " " + refusal;
}

std::vector<std::string> splitPaths(const std::string &list, char separator)
{
    std::vector<std::string> paths;
    std::size_t start = 0;
    while (start <= list.size()) {
        const std::size_t end = std::min(list.find(separator, start), list.size());
        if (end > start)
            paths.push_back(list.substr(start, end - start));
        start = end + 1;
    }
    return paths;
}

// The text an X server sent with its refusal, on one line and of a sensible length.
std::string oneLine(std::string text)
{
    for (char &c : text) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
            c = ' ';
    }
    std::string line;
    for (const char c : text) {
        if (c != ' ' || (!line.empty() && line.back() != ' '))
            line += c;
    }
    while (!line.empty() && line.back() == ' ')
        line.pop_back();
    constexpr std::size_t longest = 200;
    if (line.size() > longest)
        line = line.substr(0, longest) + "...";
    return line;
}

// libxcb writes an X server's reason for refusing a connection straight to standard error, without a line end.
// The connection is made with standard error led into a pipe, so that the reason becomes part of Quarnel's own line.
struct X11Attempt {
    int error = 0;
    std::string refusal;
};

X11Attempt connectX11(const std::string &display, xcb_connection_t **kept)
{
    int captured[2] = {-1, -1};
    int savedError = -1;
    if (::pipe2(captured, O_CLOEXEC | O_NONBLOCK) == 0) {
        std::fflush(stderr);
        savedError = ::fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 0);
        if (savedError < 0 || ::dup2(captured[1], STDERR_FILENO) < 0) {
            if (savedError >= 0)
                ::close(savedError);
            savedError = -1;
        }
        ::close(captured[1]);
    }
    xcb_connection_t *connection = xcb_connect(display.c_str(), nullptr);
    X11Attempt attempt{xcb_connection_has_error(connection), {}};
    if (savedError >= 0) {
        ::dup2(savedError, STDERR_FILENO);
        ::close(savedError);
    }
    if (captured[0] >= 0) {
        char buffer[512];
        ssize_t count = 0;
        while (attempt.refusal.size() < 4096 && (count = ::read(captured[0], buffer, sizeof buffer)) > 0)
            attempt.refusal.append(buffer, static_cast<std::size_t>(count));
        ::close(captured[0]);
        attempt.refusal = oneLine(std::move(attempt.refusal));
    }
    if (attempt.error == 0)
        *kept = connection;
    else
        xcb_disconnect(connection);
    return attempt;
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
    environment.platformPluginPath = getenvOrEmpty("QT_QPA_PLATFORM_PLUGIN_PATH");
    environment.pluginPath = getenvOrEmpty("QT_PLUGIN_PATH");
    environment.qtPluginsFolder = QLibraryInfo::path(QLibraryInfo::PluginsPath).toStdString();
    std::error_code error;
    const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
    if (!error)
        environment.programFolder = program.parent_path().string();
    return environment;
}

std::vector<std::string> platformPluginFolders(const DisplayEnvironment &environment)
{
    std::vector<std::string> folders;
    for (const std::string &folder : splitPaths(environment.pluginPath, ':'))
        folders.push_back(folder + "/platforms");
    for (const std::string *folder : {&environment.qtPluginsFolder, &environment.programFolder}) {
        if (!folder->empty())
            folders.push_back(*folder + "/platforms");
    }
    if (!environment.platformPluginPath.empty())
        folders.push_back(environment.platformPluginPath);
    return folders;
}

DisplayProbes DisplayProbes::real()
{
    DisplayProbes probes;
    probes.x11 = [](const std::string &display) -> std::string {
        // A server that resets when its last client leaves (Xvfb does by default) refuses connections for a moment
        // after that: try again for about a second before calling the display refusing. A server that answered
        // with a reason (no authorisation, too many clients) will answer the same again: it is not asked twice.
        X11Attempt attempt;
        for (int tries = 0; tries < 10; ++tries) {
            if (tries > 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            xcb_connection_t *connection = nullptr;
            attempt = connectX11(display, &connection);
            if (attempt.error == 0) {
                // Kept open for the run: closing it could leave the server without clients and make it reset
                // just as the toolkit connects.
                static xcb_connection_t *const held = connection;
                if (held != connection)
                    xcb_disconnect(connection);
                return "";
            }
            if (attempt.error == XCB_CONN_CLOSED_PARSE_ERR || attempt.error == XCB_CONN_CLOSED_INVALID_SCREEN
                || !attempt.refusal.empty())
                break;
        }
        switch (attempt.error) {
        case XCB_CONN_CLOSED_PARSE_ERR:
            return "is not a display name";
        case XCB_CONN_CLOSED_INVALID_SCREEN:
            return "has no such screen";
        default:
            // A server that refuses says why; without a word, nothing is listening there.
            return attempt.refusal.empty() ? "did not answer" : "refused the connection (" + attempt.refusal + ")";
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
    probes.plugin = [](const std::vector<std::string> &folders, const std::string &platform) {
        // Qt takes a platform plugin by the keys in its metadata, compared without regard to case.
        const QString wanted = QString::fromStdString(platform);
        for (const std::string &folder : folders) {
            const QDir dir(QString::fromStdString(folder));
            for (const QFileInfo &file : dir.entryInfoList(QDir::Files | QDir::Readable)) {
                if (!QLibrary::isLibrary(file.fileName()))
                    continue;
                const QJsonObject metaData = QPluginLoader(file.absoluteFilePath()).metaData();
                if (!metaData.value(QLatin1String("IID"))
                         .toString()
                         .startsWith(QLatin1String("org.qt-project.Qt.QPA.QPlatformIntegrationFactoryInterface")))
                    continue;
                const QJsonArray keys =
                    metaData.value(QLatin1String("MetaData")).toObject().value(QLatin1String("Keys")).toArray();
                for (const QJsonValue &key : keys) {
                    if (key.toString().compare(wanted, Qt::CaseInsensitive) == 0)
                        return true;
                }
            }
        }
        return false;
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
        // Qt tries the listed platforms in turn; one that needs no display always succeeds. Past one that cannot
        // work, the one that can is named alone: Qt would warn about each it failed to load on the way.
        std::vector<std::string> reasons;
        const auto usableFrom = [&](const std::string &platform) {
            return reasons.empty() ? DisplayCheck{} : DisplayCheck{true, platform, ""};
        };
        for (const std::string &platform : requested) {
            const Windowing windowing = windowingOf(platform);
            if (windowing == Windowing::other)
                return usableFrom(platform);
            std::string reason =
                tryWindowing(windowing, platform.substr(0, platform.find(':')), environment, probes, true);
            if (reason.empty())
                return usableFrom(platform);
            reasons.push_back(std::move(reason));
        }
        return unusable(reasons);
    }

    if (!isSet(Windowing::x11, environment) && !isSet(Windowing::wayland, environment))
        return unusable({"there is no display (neither DISPLAY nor WAYLAND_DISPLAY is set)"});
    // Qt's own choice follows the session type and is X11 otherwise; the other windowing system stands in when
    // that one has no display or no plugin (Wayland's comes in a package of its own; XWayland answers on DISPLAY).
    const Windowing preferred = environment.sessionType == "wayland" ? Windowing::wayland : Windowing::x11;
    const Windowing other = preferred == Windowing::x11 ? Windowing::wayland : Windowing::x11;
    auto platformOf = [](Windowing windowing) {
        return std::string(windowing == Windowing::wayland ? "wayland" : "xcb");
    };
    std::vector<std::string> reasons;
    if (isSet(preferred, environment)) {
        std::string reason = tryWindowing(preferred, platformOf(preferred), environment, probes, false);
        if (reason.empty())
            return {};
        reasons.push_back(std::move(reason));
    }
    if (isSet(other, environment)) {
        std::string reason = tryWindowing(other, platformOf(other), environment, probes, false);
        if (reason.empty())
            return DisplayCheck{true, platformOf(other), ""};
        reasons.push_back(std::move(reason));
    }
    return unusable(reasons);
}

} // namespace quarnel
