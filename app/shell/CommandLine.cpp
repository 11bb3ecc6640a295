/*
 * Decides, before Qt starts, whether the process goes on or ends with an exit status. Parsing is a
 * pure step from arguments to a request, and the handler then prints or goes on to the display
 * check. For a normal run, the display settings are taken from the environment, overridden by the
 * command line and then checked. The platform that the check settles on is handed to Qt through
 * the environment, so all of this has to come before the application object.
 */
#include "app/shell/CommandLine.h"

#include "app/model/Version.h"
#include "app/shell/DisplayCheck.h"
#include "core/base/ErrorText.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <utility>

namespace quarnel
{

namespace
{

// The options QGuiApplication and QApplication take for themselves, with one or two leading dashes: those followed by
// a value, those without one, and those whose value follows an "=" in the same argument.
constexpr std::array<std::string_view, 15> qtOptionsWithValue = {"platform",
    "platformpluginpath",
    "platformtheme",
    "plugin",
    "qwindowgeometry",
    "geometry",
    "qwindowicon",
    "icon",
    "qwindowtitle",
    "title",
    "session",
    "display",
    "name",
    "style",
    "stylesheet"};
constexpr std::array<std::string_view, 6> qtFlags = {
    "reverse", "nograb", "dograb", "sync", "widgetcount", "testability"};
// "style" and "stylesheet" are also in the list of options with a separate value, because both
// spellings are accepted.
constexpr std::array<std::string_view, 3> qtOptionsJoined = {"style", "stylesheet", "qmljsdebugger"};

bool contains(const auto &names, std::string_view name)
{
    return std::find(names.begin(), names.end(), name) != names.end();
}

// Standard output may be a full disk or a closed pipe: the status says whether the text got out.
int printOut(const std::string &text)
{
    // Output is buffered, so a write error may show only at the flush. The stream's error flag
    // also catches a write that failed earlier, when the flush itself succeeds.
    std::fputs(text.c_str(), stdout);
    if (std::fflush(stdout) == 0 && !std::ferror(stdout))
        return 0;
    // Saved at once, since later library calls may change errno.
    const int error = errno;
    std::fprintf(stderr, "quarnel: cannot write to standard output: %s\n", errorDescription(error).c_str());
    return 1;
}

CommandLine answer(CommandLine::Action action, std::string problem = {})
{
    CommandLine commandLine;
    commandLine.action = action;
    commandLine.problem = std::move(problem);
    return commandLine;
}

} // namespace

// The first argument that asks for help or the version, or that is not understood, decides the
// result and drops any values gathered so far. When an option is repeated, its last value wins.
CommandLine CommandLine::parse(const std::vector<std::string> &arguments)
{
    CommandLine result;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string &argument = arguments[i];
        if (argument == "-h" || argument == "--help")
            return answer(Action::help);
        if (argument == "-v" || argument == "--version")
            return answer(Action::version);
        // A lone "-" ends here as an unexpected argument, while "--" passes and is reported below
        // as an unknown option.
        if (argument.size() < 2 || argument[0] != '-')
            return answer(Action::usageError, "unexpected argument '" + argument + "'");

        std::string_view name(argument);
        name.remove_prefix(name.starts_with("--") ? 2 : 1);
        const std::size_t equals = name.find('=');
        // For "--style=fusion" the part before the "=" is "style", which is in the list.
        // "-platform=xcb" is not accepted in this form and ends as an unknown option.
        if (equals != std::string_view::npos && contains(qtOptionsJoined, name.substr(0, equals)))
            continue;
        if (contains(qtFlags, name))
            continue;
        if (contains(qtOptionsWithValue, name)) {
            if (i + 1 == arguments.size())
                return answer(Action::usageError, "option '" + argument + "' needs a value");
            // The next argument is consumed whatever it looks like: in "-platform --help",
            // "--help" is the platform's name and no help is shown. Of these options only three
            // values are kept, for the display check.
            const std::string &value = arguments[++i];
            if (name == "platform")
                result.platform = value;
            else if (name == "display")
                result.x11Display = value;
            else if (name == "platformpluginpath")
                result.platformPluginPath = value;
            continue;
        }
        return answer(Action::usageError, "unknown option '" + argument + "'");
    }
    return result;
}

std::string usageText()
{
    return "Usage: quarnel [OPTION]\n"
           "\n"
           "Quarnel reclaims the disk space held by the regenerable parts of your projects: installed\n"
           "dependencies, build output, caches and IDE state that the projects' own tools recreate. It never\n"
           "deletes anything: what you check is moved to the Trash, every move is logged, and Cleanup History\n"
           "finds each item again.\n"
           "\n"
           "Options:\n"
           "  -h, --help       show this help and exit\n"
           "  -v, --version    show the version and build and exit\n"
           "Qt's own options (-platform NAME, -style NAME, ...) are passed on to Qt.\n"
           "\n"
           "Files:\n"
           "  ${XDG_DATA_HOME:-~/.local/share}/Quarnel/\n"
           "      settings.json (scan locations and settings), last-scan.json (the last scan's results)\n"
           "      and cleanup-log.jsonl (every move to the Trash)\n"
           "  ${XDG_DATA_HOME:-~/.local/share}/Trash/\n"
           "      the Trash that cleaned items are moved to\n"
           "  ${XDG_CONFIG_HOME:-~/.config}/Quarnel/Quarnel.conf\n"
           "      view preferences\n";
}

std::string versionText()
{
    return std::string("Quarnel ") + appVersion + " (" + buildNumber + ")";
}

std::optional<int> handleCommandLine(int argc, char **argv)
{
    // With an argc of 0 there is no program name to skip, and the range is then empty instead of
    // starting past its end.
    const std::vector<std::string> arguments(argv + std::min(argc, 1), argv + argc);
    const CommandLine commandLine = CommandLine::parse(arguments);
    switch (commandLine.action) {
    case CommandLine::Action::help:
        return printOut(usageText());
    case CommandLine::Action::version:
        return printOut(versionText() + "\n");
    case CommandLine::Action::usageError:
        std::fprintf(stderr, "quarnel: %s\n\n%s", commandLine.problem.c_str(), usageText().c_str());
        return 2;
    case CommandLine::Action::run:
        break;
    }

    DisplayEnvironment environment = DisplayEnvironment::current();
    // An empty string means the option was not given, so the value from the environment stays.
    if (!commandLine.platform.empty())
        environment.platform = commandLine.platform;
    if (!commandLine.x11Display.empty())
        environment.x11Display = commandLine.x11Display;
    if (!commandLine.platformPluginPath.empty())
        environment.platformPluginPath = commandLine.platformPluginPath;
    const DisplayCheck display = checkDisplay(environment, DisplayProbes::real());
    if (!display.usable) {
        std::fprintf(stderr, "%s\n", display.problem.c_str());
        return 1;
    }
    // Replaces a value already in the environment. An empty platform leaves the variable as it
    // was.
    if (!display.platform.empty())
        ::setenv("QT_QPA_PLATFORM", display.platform.c_str(), 1);
    return std::nullopt;
}

} // namespace quarnel
