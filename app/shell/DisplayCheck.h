#pragma once

#include <functional>
#include <string>
#include <vector>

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
    std::string platformPluginPath; // QT_QPA_PLATFORM_PLUGIN_PATH: one more folder of platform plugins
    std::string pluginPath; // QT_PLUGIN_PATH: plugin folders, separated by colons
    /// Where Qt itself keeps its plugins, and the folder of the running program, which Qt searches too.
    std::string qtPluginsFolder;
    std::string programFolder;

    static DisplayEnvironment current();
};

/// The folders Qt looks for a platform plugin in, in its order: the `platforms` folder of each plugin folder
/// (QT_PLUGIN_PATH's, Qt's own, the program's), then QT_QPA_PLATFORM_PLUGIN_PATH, which adds to them.
std::vector<std::string> platformPluginFolders(const DisplayEnvironment &environment);

/// What is tried before Qt tries it. The connections answer an empty text when the display accepted the connection,
/// otherwise why it did not.
struct DisplayProbes {
    std::function<std::string(const std::string &display)> x11;
    std::function<std::string(const std::string &socketPath)> wayland;
    /// Whether one of `folders` holds the platform plugin `platform` ("xcb", "wayland"), which Qt would load.
    std::function<bool(const std::vector<std::string> &folders, const std::string &platform)> plugin;

    /// `x11` opens an X connection (with its authorisation) and keeps the first that succeeds open; `wayland`
    /// connects to the socket; `plugin` reads the plugins' metadata without loading them.
    static DisplayProbes real();
};

/// Whether Quarnel has a display to show windows on, and Qt a plugin for it. Without either, Qt aborts the process
/// with a core dump and advice to reinstall; this finds out first.
struct DisplayCheck {
    bool usable = true;
    /// Set when Qt's own choice has no display or no plugin but the other windowing system can be used: the platform
    /// to ask Qt for ("wayland" when only WAYLAND_DISPLAY is set, say); also the first of QT_QPA_PLATFORM's list
    /// that can be used when one before it cannot. Empty: Qt's own choice.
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
