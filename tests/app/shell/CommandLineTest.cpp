/*
 * Checks the parsing of the command line and the choice of a display platform, mostly through
 * tables of cases. Parsing gives an action and a problem text. The display check takes an
 * environment and a set of probes, and says whether a display is usable, with the platform to name
 * or the reason there is none. The tables use fake probes that answer from fixed sets and can
 * count connection attempts, so no real display matters to them. The last two tests run the real
 * probes on plugin files, on sockets in a temporary folder and on an X display number nobody
 * serves.
 */
#include "app/shell/CommandLine.h"

#include "app/shell/DisplayCheck.h"
#include "tests/support/TestSupport.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <set>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

using namespace quarnel;
using namespace quarnel::test;

namespace
{

// A Unix socket bound at `path`; listening unless told otherwise (a socket file nobody listens on refuses).
class UnixSocket
{
public:
    UnixSocket(const std::string &path, bool listening)
    {
        m_fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        // Zeroed first, because copy() writes no terminator. At most one byte less than the array
        // is copied, so the last byte stays zero.
        sockaddr_un address = {};
        address.sun_family = AF_UNIX;
        path.copy(address.sun_path, sizeof address.sun_path - 1);
        // A constructor cannot use ASSERT, so a failure of socket(), bind() or listen() ends up in
        // bound(), which tests check first. listen() is reached only after a successful bind().
        m_bound = ::bind(m_fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0
            && (!listening || ::listen(m_fd, 4) == 0);
        // Closing the descriptor leaves the socket file in place, so a connection is refused
        // instead of failing for want of a file. The -1 keeps the destructor from closing the
        // number a second time.
        if (!listening) {
            ::close(m_fd);
            m_fd = -1;
        }
    }

    ~UnixSocket()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }

    bool bound() const { return m_bound; }

private:
    int m_fd = -1;
    bool m_bound = false;
};

// The default for fakeProbes(), so that cases about displays alone do not fail over a plugin.
const std::set<std::string> everyPlugin = {"xcb", "wayland", "wayland-egl"};

// Probes that accept the X displays and Wayland socket paths listed and refuse every other one, with the platform
// plugins listed installed.
DisplayProbes fakeProbes(std::set<std::string> x11,
    std::set<std::string> wayland,
    int *calls = nullptr,
    std::set<std::string> plugins = everyPlugin)
{
    DisplayProbes probes;
    // The sets are captured by value, since the parameters are gone when the probes run. Only the
    // counter is a pointer, and it has to outlive them. An empty answer means the display
    // accepted; any other text is the reason that goes into the problem.
    probes.x11 = [x11, calls](const std::string &display) -> std::string {
        if (calls)
            ++*calls;
        return x11.contains(display) ? "" : "refused the connection";
    };
    probes.wayland = [wayland, calls](const std::string &path) -> std::string {
        if (calls)
            ++*calls;
        // Ends with the system's reason in brackets, as the real probe's answer does.
        return wayland.contains(path) ? "" : "refused the connection (Connection refused)";
    };
    // Ignores the folders it is given and leaves the counter alone, so the count covers
    // connections only.
    probes.plugin = [plugins](const std::vector<std::string> &, const std::string &platform) {
        return plugins.contains(platform);
    };
    return probes;
}

} // namespace

TEST(CommandLine, ParsesItsOwnOptionsAndLeavesQtsToQt)
{
    using Action = CommandLine::Action;

    struct Case {
        std::vector<std::string> arguments;
        Action action;
        std::string problem;
    };

    // The first problem decides: "--frob" before "--help" is a usage error. An option's value is
    // consumed with it, so "wayland" after "-platform" is not an unexpected argument and
    // "--version" behind it still counts. A lone "-" is treated as an argument and not as an
    // option.
    const std::vector<Case> cases = {
        {{}, Action::run, ""},
        {{"--help"}, Action::help, ""},
        {{"-h"}, Action::help, ""},
        {{"--version"}, Action::version, ""},
        {{"-v"}, Action::version, ""},
        {{"-platform", "wayland", "--version"}, Action::version, ""},
        {{"-platform", "wayland"}, Action::run, ""},
        {{"--platform", "offscreen"}, Action::run, ""},
        {{"-style=Fusion", "-reverse"}, Action::run, ""},
        // What a session manager passes when it restores the application.
        {{"-session", "10c0ffee"}, Action::run, ""},
        {{"-qmljsdebugger=port:3768"}, Action::run, ""},
        // Qt reads the value of -platform from the next argument only; after an "=" it would not see it.
        {{"--platform=offscreen"}, Action::usageError, "unknown option '--platform=offscreen'"},
        {{"--frob"}, Action::usageError, "unknown option '--frob'"},
        {{"-x"}, Action::usageError, "unknown option '-x'"},
        {{"--help=yes"}, Action::usageError, "unknown option '--help=yes'"},
        {{"-platform"}, Action::usageError, "option '-platform' needs a value"},
        {{"notes.txt"}, Action::usageError, "unexpected argument 'notes.txt'"},
        {{"-"}, Action::usageError, "unexpected argument '-'"},
        {{"--frob", "--help"}, Action::usageError, "unknown option '--frob'"},
    };
    for (const Case &c : cases) {
        const CommandLine parsed = CommandLine::parse(c.arguments);
        std::string shown;
        for (const std::string &argument : c.arguments)
            shown += " " + argument;
        EXPECT_EQ(parsed.action, c.action) << shown;
        EXPECT_EQ(parsed.problem, c.problem) << shown;
    }
}

TEST(CommandLine, KeepsQtsPlatformAndDisplayForTheDisplayCheck)
{
    // Both values come out of one call, so reading the first option's value does not swallow the
    // second option.
    const CommandLine both = CommandLine::parse({"-platform", "wayland", "-display", ":3"});
    EXPECT_EQ(both.platform, "wayland");
    EXPECT_EQ(both.x11Display, ":3");
    const CommandLine doubleDash = CommandLine::parse({"--platform", "offscreen"});
    EXPECT_EQ(doubleDash.platform, "offscreen");
    // An option that was not given leaves its field empty.
    EXPECT_EQ(doubleDash.x11Display, "");
    EXPECT_EQ(CommandLine::parse({"-platformpluginpath", "/opt/qt/platforms"}).platformPluginPath, "/opt/qt/platforms");
}

TEST(CommandLine, UsageNamesTheOptionsAndTheFiles)
{
    const std::string usage = usageText();
    for (const char *part : {"--help", "--version", "settings.json", "cleanup-log.jsonl", "/Trash/", "Quarnel.conf"})
        EXPECT_NE(usage.find(part), std::string::npos) << part;
}

TEST(DisplayCheck, FindsADisplayOrSaysWhyThereIsNone)
{
    struct Case {
        const char *what;
        DisplayEnvironment environment;
        bool usable;
        std::string platform; // when usable
        std::string problem; // a part of it, when not
    };

    // Whatever is not listed refuses, so ":7" and "wayland-9" stand for displays that are set but
    // dead.
    const std::set<std::string> acceptedX = {":0"};
    const std::set<std::string> acceptedWayland = {"/run/user/0/wayland-0", "/srv/compositor.socket"};
    // The runtime folder is fixed, so "wayland-0" becomes the accepted "/run/user/0/wayland-0",
    // while "/srv/compositor.socket" is absolute and used as it stands.
    auto env = [](std::string platform, std::string x11, std::string wayland, std::string session = "") {
        DisplayEnvironment environment;
        environment.platform = std::move(platform);
        environment.x11Display = std::move(x11);
        environment.waylandDisplay = std::move(wayland);
        environment.runtimeDirectory = "/run/user/0";
        environment.sessionType = std::move(session);
        return environment;
    };
    DisplayEnvironment noRuntime = env("", "", "wayland-0");
    noRuntime.runtimeDirectory.clear();
    // No display name is set here; the connection handed over is enough by itself.
    DisplayEnvironment handedOver = env("", "", "");
    handedOver.waylandSocket = true;

    // An empty platform in a usable case leaves the choice to Qt; a name is expected where Qt has
    // to be told. With ":7" and "wayland-0", X11 refuses and Wayland answers, so "wayland" is
    // named. With "wayland-0" alone in a Wayland session, nothing is. When every candidate fails,
    // the reasons are joined with "; ", X11 first here.
    const std::vector<Case> cases = {
        {"nothing set", env("", "", ""), false, "", "there is no display (neither DISPLAY nor WAYLAND_DISPLAY is set)"},
        {"X11 answers", env("", ":0", ""), true, "", ""},
        {"X11 refuses", env("", ":7", ""), false, "", "the X display \":7\" refused the connection"},
        {"only Wayland: ask Qt for it", env("", "", "wayland-0"), true, "wayland", ""},
        {"Wayland session: Qt's own choice", env("", "", "wayland-0", "wayland"), true, "", ""},
        {"absolute Wayland socket", env("", "", "/srv/compositor.socket"), true, "wayland", ""},
        {"X11 refuses, Wayland answers", env("", ":7", "wayland-0"), true, "wayland", ""},
        {"Wayland session refuses, X11 answers", env("", ":0", "wayland-9", "wayland"), true, "xcb", ""},
        {"both refuse",
            env("", ":7", "wayland-9"),
            false,
            "",
            "the X display \":7\" refused the connection; the Wayland display \"wayland-9\" refused the connection"},
        {"Wayland name without a runtime folder", noRuntime, false, "", "XDG_RUNTIME_DIR is not set"},
        {"a Wayland connection handed over", handedOver, true, "wayland", ""},
        {"a platform without a display", env("offscreen", "", ""), true, "", ""},
        {"a list ending in one without a display", env("xcb;offscreen", ":7", ""), true, "offscreen", ""},
        {"X11 asked for but not set",
            env("xcb", "", "wayland-0"),
            false,
            "",
            "QT_QPA_PLATFORM asks for X11, but DISPLAY is not set"},
        {"Wayland asked for but not set",
            env("wayland-egl", ":0", ""),
            false,
            "",
            "QT_QPA_PLATFORM asks for Wayland, but WAYLAND_DISPLAY is not set"},
        {"the second of a list answers: named alone", env("wayland; xcb", ":0", "wayland-9"), true, "xcb", ""},
        {"a platform's options after a colon", env("xcb:nograb", ":7", ""), false, "", "the X display \":7\""},
    };
    for (const Case &c : cases) {
        const DisplayCheck check = checkDisplay(c.environment, fakeProbes(acceptedX, acceptedWayland));
        EXPECT_EQ(check.usable, c.usable) << c.what;
        if (c.usable) {
            EXPECT_EQ(check.platform, c.platform) << c.what;
        } else {
            // rfind() from position 0 can match only at the start, so this is a test for the
            // prefix. The specific reason may stand anywhere after it, and the message has to stay
            // on one line.
            EXPECT_EQ(check.problem.rfind("Quarnel cannot show its windows: ", 0), 0u) << check.problem;
            EXPECT_NE(check.problem.find(c.problem), std::string::npos) << c.what << ": " << check.problem;
            EXPECT_EQ(check.problem.find('\n'), std::string::npos) << check.problem;
        }
    }

    // A platform without a display is never probed.
    int calls = 0;
    // Both displays are set and would refuse, so a single probe of either would show in the count.
    checkDisplay(env("offscreen", ":7", "wayland-9"), fakeProbes({}, {}, &calls));
    EXPECT_EQ(calls, 0);
}

TEST(DisplayCheck, NeverChoosesAPlatformWhosePluginIsMissing)
{
    struct Case {
        const char *what;
        DisplayEnvironment environment;
        std::set<std::string> plugins;
        bool usable;
        std::string platform; // when usable
        std::string problem; // a part of it, when not
    };

    auto env = [](std::string platform, std::string x11, std::string wayland, std::string session = "") {
        DisplayEnvironment environment;
        environment.platform = std::move(platform);
        environment.x11Display = std::move(x11);
        environment.waylandDisplay = std::move(wayland);
        environment.runtimeDirectory = "/run/user/0";
        environment.sessionType = std::move(session);
        return environment;
    };
    // The whole reason, package hint included, as several cases below expect it word for word.
    const std::string noWaylandPlugin =
        "the Wayland display \"wayland-0\" needs Qt's platform plugin \"wayland\", which is not installed "
        "(package qt6-wayland)";
    // Here the displays mostly answer and the installed plugins vary. With ":0" and "wayland-0" in
    // a Wayland session but only "xcb" installed, Wayland is passed over and "xcb" is named.
    // Without a session type the same displays need no name, because Qt takes X11 by itself. With
    // ":7" the Wayland reason comes first in a Wayland session.
    const std::vector<Case> cases = {
        {"only Wayland", env("", "", "wayland-0"), {"xcb"}, false, "", noWaylandPlugin},
        {"both set, no session type: X11, as Qt chooses", env("", ":0", "wayland-0"), {"xcb"}, true, "", ""},
        {"a Wayland session, XWayland answers", env("", ":0", "wayland-0", "wayland"), {"xcb"}, true, "xcb", ""},
        {"a Wayland session, XWayland refuses",
            env("", ":7", "wayland-0", "wayland"),
            {"xcb"},
            false,
            "",
            noWaylandPlugin + "; the X display \":7\" refused the connection"},
        {"X11 refuses, no Wayland plugin", env("", ":7", "wayland-0"), {"xcb"}, false, "", noWaylandPlugin},
        {"no X11 plugin, Wayland answers", env("", ":0", "wayland-0"), {"wayland"}, true, "wayland", ""},
        {"asked for Wayland", env("wayland", ":0", "wayland-0"), {"xcb"}, false, "", noWaylandPlugin},
        {"asked for Wayland, then X11", env("wayland;xcb", ":0", "wayland-0"), {"xcb"}, true, "xcb", ""},
        {"asked for Wayland's EGL variant",
            env("wayland-egl", "", "wayland-0"),
            {"wayland"},
            false,
            "",
            "needs Qt's platform plugin \"wayland-egl\""},
        {"asked for X11 with options", env("xcb:nograb", ":0", ""), {}, false, "", "plugin \"xcb\", which is not"},
        {"a platform without a display is Qt's to find", env("offscreen", "", ""), {}, true, "", ""},
    };
    for (const Case &c : cases) {
        int calls = 0;
        // Only ":0" and "wayland-0" answer, so a case with these two fails solely for want of a
        // plugin.
        const DisplayCheck check =
            checkDisplay(c.environment, fakeProbes({":0"}, {"/run/user/0/wayland-0"}, &calls, c.plugins));
        EXPECT_EQ(check.usable, c.usable) << c.what << ": " << check.problem;
        if (c.usable) {
            EXPECT_EQ(check.platform, c.platform) << c.what;
        } else {
            EXPECT_NE(check.problem.find(c.problem), std::string::npos) << c.what << ": " << check.problem;
            EXPECT_EQ(check.problem.find('\n'), std::string::npos) << check.problem;
        }
    }

    // A display whose plugin is missing is not even connected to.
    int calls = 0;
    // The socket would accept, so a count of 0 shows that the plugin is looked up before any
    // connection is made.
    checkDisplay(env("", "", "wayland-0"), fakeProbes({}, {"/run/user/0/wayland-0"}, &calls, {"xcb"}));
    EXPECT_EQ(calls, 0);
}

TEST(DisplayCheck, LooksForPluginsWhereQtDoes)
{
    DisplayEnvironment environment;
    environment.qtPluginsFolder = "/usr/lib/qt6/plugins";
    environment.programFolder = "/opt/quarnel/bin";
    EXPECT_EQ(platformPluginFolders(environment),
        (std::vector<std::string>{"/usr/lib/qt6/plugins/platforms", "/opt/quarnel/bin/platforms"}));
    // The list is split at the colons and the empty piece after the last one is dropped. Each
    // remaining folder gets "/platforms" appended and comes before Qt's own. The platform plugin
    // path is used as it stands and comes last.
    environment.pluginPath = "/home/me/qt:/srv/plugins:";
    environment.platformPluginPath = "/home/me/platforms";
    EXPECT_EQ(platformPluginFolders(environment),
        (std::vector<std::string>{"/home/me/qt/platforms",
            "/srv/plugins/platforms",
            "/usr/lib/qt6/plugins/platforms",
            "/opt/quarnel/bin/platforms",
            "/home/me/platforms"}));

    // The real probe reads a real plugin's metadata; a file with a plugin's name but no metadata is no plugin.
    const DisplayEnvironment current = DisplayEnvironment::current();
    // Needs a Qt installation with the offscreen plugin; ASSERT stops here, since the copy below
    // would otherwise throw.
    ASSERT_FALSE(current.qtPluginsFolder.empty());
    const std::string installed = current.qtPluginsFolder + "/platforms/libqoffscreen.so";
    ASSERT_TRUE(std::filesystem::exists(installed)) << installed;
    TempDir folder;
    makeDirs(folder / "plugins");
    std::filesystem::copy_file(installed, folder / "plugins/libqoffscreen.so");
    writeFile(folder / "plugins/libqwayland-generic.so", "not a library");
    const DisplayProbes probes = DisplayProbes::real();
    // The folder "empty" was never created: a missing folder is passed over and the search goes on
    // to the next.
    EXPECT_TRUE(probes.plugin({folder / "empty", folder / "plugins"}, "offscreen"));
    EXPECT_TRUE(probes.plugin({folder / "plugins"}, "OffScreen")) << "Qt compares keys without regard to case";
    // The file name begins like a Wayland plugin's, but its text holds no metadata, so the name
    // alone is not enough.
    EXPECT_FALSE(probes.plugin({folder / "plugins"}, "wayland"));
    // The key has to match as a whole; beginning with "offscreen" does not make it the offscreen
    // plugin.
    EXPECT_FALSE(probes.plugin({folder / "plugins"}, "offscreen-gl"));
    EXPECT_FALSE(probes.plugin({}, "offscreen"));
}

TEST(DisplayCheck, RealProbesConnectToTheSocketOrTheXServer)
{
    TempDir folder;
    const DisplayProbes probes = DisplayProbes::real();

    // Has to stay in scope to the end, as checkDisplay() connects to it again below. Nobody
    // accepts, but a connection succeeds once it is in the listen queue, which has room for both.
    const UnixSocket listening(folder / "wayland-1", true);
    ASSERT_TRUE(listening.bound());
    EXPECT_EQ(probes.wayland(folder / "wayland-1"), "");
    // Three states are told apart: a listener, a socket file without one, and no file at all. The
    // last two differ only in the system's reason.
    const UnixSocket stale(folder / "wayland-2", false);
    ASSERT_TRUE(stale.bound());
    EXPECT_EQ(probes.wayland(folder / "wayland-2"), "refused the connection (Connection refused)");
    EXPECT_EQ(probes.wayland(folder / "wayland-3"), "refused the connection (No such file or directory)");

    // Runs the whole check with the real probes: the name and runtime folder give the socket path,
    // the plugin is looked up among the installed ones, and then the socket is connected to. It
    // passes only where Qt's Wayland plugin is installed.
    DisplayEnvironment environment;
    environment.waylandDisplay = "wayland-1";
    environment.runtimeDirectory = folder.path();
    environment.qtPluginsFolder = DisplayEnvironment::current().qtPluginsFolder; // where qt6-wayland put its plugin
    EXPECT_EQ(waylandSocketPath(environment), folder / "wayland-1");
    EXPECT_TRUE(checkDisplay(environment, probes).usable);

    // An X display number nobody serves, and a name that is no display at all.
    int unused = 4000;
    // A local X server keeps its socket under this name, so the first number without a file is
    // taken as free. If X4000 exists, 4001 is tried next.
    while (std::filesystem::exists("/tmp/.X11-unix/X" + std::to_string(unused)))
        ++unused;
    EXPECT_EQ(probes.x11(":" + std::to_string(unused)), "did not answer");
    EXPECT_EQ(probes.x11("no display"), "is not a display name");
}
