#pragma once

#include <optional>
#include <string>
#include <vector>

namespace quarnel
{

/// What `quarnel`'s arguments ask for. Read before any Qt application object exists, so that `--help` and
/// `--version` work without a display.
struct CommandLine {
    enum class Action {
        run,
        help,
        version,
        /// An option or argument Quarnel does not know; `problem` names it.
        usageError,
    };
    Action action = Action::run;
    std::string problem;
    /// The values of Qt's `-platform`, `-display` and `-platformpluginpath` options, which win over QT_QPA_PLATFORM,
    /// DISPLAY and QT_QPA_PLATFORM_PLUGIN_PATH.
    std::string platform;
    std::string x11Display;
    std::string platformPluginPath;

    /// The arguments after the program name. Qt's own options (`-platform NAME`, `-style NAME`, `-session ID`, …)
    /// are left for the application object and mean `run`.
    static CommandLine parse(const std::vector<std::string> &arguments);
};

/// The text `--help` prints: what Quarnel is, its options and where it keeps its files.
std::string usageText();

/// "Quarnel <version> (<build>)".
std::string versionText();

/// Handles the command line, then makes sure there is a display to show windows on, all before the application
/// object exists. Prints what it has to say and returns the process's exit status when Quarnel must not start
/// (0 after `--help` or `--version`, 2 after a usage error, 1 without a usable display or when the help or the
/// version cannot be written); nothing otherwise.
std::optional<int> handleCommandLine(int argc, char **argv);

} // namespace quarnel
