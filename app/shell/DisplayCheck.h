#pragma once

#include <functional>
#include <string>

namespace quarnel
{

/// The variables that decide which display Qt connects to; empty texts stand for unset variables.
struct DisplayEnvironment {
    std::string platform; // QT_QPA_PLATFORM
    std::string x11Display; // DISPLAY
    std::string waylandDisplay; // WAYLAND_DISPLAY
    bool waylandSocket = false; // WAYLAND_SOCKET: a connection the parent opened already
    std::string runtimeDirectory; // XDG_RUNTIME_DIR
    std::string sessionType; // XDG_SESSION_TYPE

    static DisplayEnvironment current();
};

/// Connections tried before Qt tries them. Each answers an empty text when the display accepted the connection,
/// otherwise why it did not.
struct DisplayProbes {
    std::function<std::string(const std::string &display)> x11;
    std::function<std::string(const std::string &socketPath)> wayland;

    /// `x11` opens an X connection (with its authorisation) and closes it; `wayland` connects to the socket.
    static DisplayProbes real();
};

/// Whether Quarnel has a display to show windows on. Without one, Qt's platform plugin aborts the process with a
/// core dump and advice to reinstall; this finds out first.
struct DisplayCheck {
    bool usable = true;
    /// Set when Qt's own choice has no display but the other windowing system answers: the platform to ask Qt
    /// for ("wayland" when only WAYLAND_DISPLAY is set, say). Empty: Qt's own choice.
    std::string platform;
    /// When not usable: one line naming the cause.
    std::string problem;
};

/// A `QT_QPA_PLATFORM` that names a platform without a display (offscreen, vnc, …) needs no check.
DisplayCheck checkDisplay(const DisplayEnvironment &environment, const DisplayProbes &probes);

/// The socket `WAYLAND_DISPLAY` names, resolved as libwayland resolves it: an absolute path as it is, a name inside
/// `XDG_RUNTIME_DIR`. Empty when a name has no runtime folder to be in.
std::string waylandSocketPath(const DisplayEnvironment &environment);

} // namespace quarnel
