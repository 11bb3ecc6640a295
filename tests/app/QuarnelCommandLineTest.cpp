// The real `quarnel` binary's command line, its answer when there is no display, a start on a headless Wayland
// compositor, and its choice of display when Qt's Wayland plugin is missing or an X server refuses it. Run by ctest
// with the binary's path as the first argument, then weston's path, `--xvfb=PATH`, `--platforms=FOLDER` (Qt's
// platform plugins) and `--run-headless=SCRIPT` (the virtual display's runner) for the tests that need them.

#include "tests/support/ChildProcess.h"
#include "tests/support/TestSupport.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <map>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace quarnel::test;
using namespace std::chrono_literals;

namespace
{

std::string quarnelBinary;
std::string westonBinary;
std::string xvfbBinary;
std::string platformsFolder;
std::string runHeadlessScript;

std::string describe(const std::optional<int> &status)
{
    if (!status)
        return "still running";
    if (WIFEXITED(*status))
        return "exit status " + std::to_string(WEXITSTATUS(*status));
    return "killed by signal " + std::to_string(WTERMSIG(*status)) + (WCOREDUMP(*status) ? " (core dumped)" : "");
}

// A home folder of its own, and the environment of a user whose home it is, with no display at all.
class Home
{
public:
    Home()
    {
        makeDirs(runtime());
        ::chmod(runtime().c_str(), 0700);
        makeDirs(path() + "/tmp");
    }

    std::string path() const { return m_root.path() + "/home"; }

    std::string runtime() const { return path() + "/run"; }

    std::string file(const std::string &name) const { return m_root.path() + "/" + name; }

    /// Nothing of Quarnel's own files exists in the home folder.
    bool untouched() const
    {
        return !std::filesystem::exists(path() + "/.local/share/Quarnel")
            && !std::filesystem::exists(path() + "/.config/Quarnel");
    }

    std::vector<std::string> environment(const std::vector<std::string> &extra = {}) const
    {
        std::vector<std::string> env = {"HOME=" + path(),
            "XDG_DATA_HOME=" + path() + "/.local/share",
            "XDG_CONFIG_HOME=" + path() + "/.config",
            "XDG_CACHE_HOME=" + path() + "/.cache",
            "XDG_RUNTIME_DIR=" + runtime(),
            "TMPDIR=" + path() + "/tmp",
            "PATH=/usr/local/bin:/usr/bin:/bin",
            "LANG=C.UTF-8"};
        for (const char *name : {"ASAN_OPTIONS", "UBSAN_OPTIONS"}) {
            if (const char *value = std::getenv(name))
                env.push_back(std::string(name) + "=" + value);
        }
        env.insert(env.end(), extra.begin(), extra.end());
        return env;
    }

private:
    TempDir m_root;
};

struct Outcome {
    std::optional<int> status;
    std::string out;
    std::string err;
};

Outcome runQuarnel(const Home &home, const std::vector<std::string> &arguments, const std::vector<std::string> &env)
{
    std::vector<std::string> argv = {quarnelBinary};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    ChildProcess child(argv, home.environment(env), home.file("out"), home.file("err"));
    Outcome outcome;
    outcome.status = child.waitForEnd(30s, "its exit");
    outcome.out = readFile(home.file("out"));
    outcome.err = readFile(home.file("err"));
    return outcome;
}

std::string unusedXDisplay()
{
    int number = 4000;
    while (std::filesystem::exists("/tmp/.X11-unix/X" + std::to_string(number)))
        ++number;
    return ":" + std::to_string(number);
}

// Whether the client's protocol log (WAYLAND_DEBUG=1) shows an xdg toplevel titled `title` and with the application
// id `appID` whose surface the compositor has put on an output: the compositor sends that only for a mapped window.
bool showsToplevel(const std::string &log, const std::string &title, const std::string &appID, std::string *why)
{
    static const std::regex getXdgSurface(R"re(get_xdg_surface\(new id xdg_surface@(\d+), wl_surface@(\d+)\))re");
    static const std::regex getToplevel(R"re(xdg_surface@(\d+)\.get_toplevel\(new id xdg_toplevel@(\d+)\))re");
    static const std::regex setTitle(R"re(-> xdg_toplevel@(\d+)\.set_title\("([^"]*)"\))re");
    static const std::regex setAppID(R"re(-> xdg_toplevel@(\d+)\.set_app_id\("([^"]*)"\))re");
    static const std::regex enter(R"re(^\[[^\]]*\] wl_surface@(\d+)\.enter\(wl_output@\d+\))re");
    std::map<std::string, std::string> surfaceOfXdgSurface;
    std::map<std::string, std::string> surfaceOfToplevel;
    std::map<std::string, std::string> titles;
    std::map<std::string, std::string> appIDs;
    std::istringstream lines(log);
    for (std::string line; std::getline(lines, line);) {
        std::smatch m;
        if (std::regex_search(line, m, getXdgSurface))
            surfaceOfXdgSurface[m[1]] = m[2];
        else if (std::regex_search(line, m, getToplevel))
            surfaceOfToplevel[m[2]] = surfaceOfXdgSurface[m[1]];
        else if (std::regex_search(line, m, setTitle))
            titles[m[1]] = m[2];
        else if (std::regex_search(line, m, setAppID))
            appIDs[m[1]] = m[2];
        else if (std::regex_search(line, m, enter)) {
            for (const auto &[toplevel, surface] : surfaceOfToplevel) {
                if (surface == m[1] && titles[toplevel] == title) {
                    if (appIDs[toplevel] == appID)
                        return true;
                    *why = "the window's application id is \"" + appIDs[toplevel] + "\"";
                }
            }
        }
    }
    if (why->empty())
        *why = titles.empty() ? "no toplevel window" : "no toplevel titled \"" + title + "\" was put on an output";
    return false;
}

// Where the program `name` is installed, from the usual folders; empty when it is not.
std::string program(const std::string &name)
{
    for (const char *folder : {"/usr/local/bin", "/usr/bin", "/bin", "/usr/sbin", "/sbin"}) {
        const std::string path = std::string(folder) + "/" + name;
        if (::access(path.c_str(), X_OK) == 0)
            return path;
    }
    return "";
}

// An X authority file with one entry for any display: the MIT-MAGIC-COOKIE-1 `cookie`.
void writeXauthority(const std::string &path, const std::string &cookie)
{
    std::string file;
    auto field = [&file](const std::string &value) {
        file += static_cast<char>(value.size() >> 8);
        file += static_cast<char>(value.size() & 0xff);
        file += value;
    };
    file += "\xff\xff"; // FamilyWild
    field("");
    field("");
    field("MIT-MAGIC-COOKIE-1");
    field(cookie);
    writeFile(path, file);
}

// A Unix socket that accepts connections and never says a word: enough for a probe that only connects.
class SilentSocket
{
public:
    explicit SilentSocket(const std::string &path)
    {
        m_fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address = {};
        address.sun_family = AF_UNIX;
        path.copy(address.sun_path, sizeof address.sun_path - 1);
        m_listening =
            ::bind(m_fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0 && ::listen(m_fd, 8) == 0;
    }

    ~SilentSocket() { ::close(m_fd); }

    bool listening() const { return m_listening; }

private:
    int m_fd = -1;
    bool m_listening = false;
};

// Xvfb on a display number of its own choice, asking for the cookie in `authority` and logging every client it
// rejects.
class VirtualX
{
public:
    VirtualX(const Home &home, const std::string &authority)
        : m_log(home.file("xvfb.log"))
        , m_server({xvfbBinary,
                       "-displayfd",
                       "1",
                       "-auth",
                       authority,
                       "-nolisten",
                       "tcp",
                       "-noreset",
                       "-audit",
                       "4",
                       "-screen",
                       "0",
                       "1280x800x24"},
              home.environment(),
              home.file("xvfb.out"),
              m_log)
    {
        const auto deadline = std::chrono::steady_clock::now() + 30s;
        while (m_server.running() && std::chrono::steady_clock::now() < deadline) {
            // The file appears once the child runs.
            const std::string number =
                std::filesystem::exists(home.file("xvfb.out")) ? readFile(home.file("xvfb.out")) : "";
            if (!number.empty() && number.back() == '\n') {
                m_display = ":" + number.substr(0, number.size() - 1);
                break;
            }
            std::this_thread::sleep_for(20ms);
        }
    }

    ~VirtualX()
    {
        m_server.signal(SIGTERM);
        m_server.waitForEnd(10s);
    }

    /// Empty when the server did not start.
    const std::string &display() const { return m_display; }

    std::string log() const { return readFile(m_log); }

    long rejections() const
    {
        const std::string text = log();
        long count = 0;
        for (std::size_t at = text.find(" rejected from "); at != std::string::npos;
             at = text.find(" rejected from ", at + 1))
            ++count;
        return count;
    }

private:
    std::string m_log;
    ChildProcess m_server;
    std::string m_display;
};

// Runs programs in a mount namespace of their own in which Qt's platform plugin folder holds copies of its plugins
// but the Wayland ones: a system without qt6-wayland.
class WithoutWaylandPlugin
{
public:
    explicit WithoutWaylandPlugin(const Home &home)
        : m_folder(home.file("platforms"))
        , m_script(home.file("hide-plugins"))
    {
        makeDirs(m_folder);
        for (const auto &entry : std::filesystem::directory_iterator(platformsFolder)) {
            if (entry.path().filename().string().find("wayland") == std::string::npos)
                std::filesystem::copy_file(entry.path(), m_folder + "/" + entry.path().filename().string());
        }
        writeFile(m_script, "mount --bind \"$1\" \"$2\" || exit 125\nshift 2\nexec \"$@\"\n");
    }

    std::vector<std::string> command(const std::vector<std::string> &argv) const
    {
        std::vector<std::string> wrapped = {
            program("unshare"), "--map-root-user", "--mount", "/bin/sh", m_script, m_folder, platformsFolder};
        wrapped.insert(wrapped.end(), argv.begin(), argv.end());
        return wrapped;
    }

    /// Whether this system lets a test make such a namespace (user namespaces may be turned off).
    bool available(const Home &home) const
    {
        if (program("unshare").empty())
            return false;
        ChildProcess probe(command({"/bin/sh", "-c", "test ! -e \"$0\"/libqwayland-generic.so", platformsFolder}),
            home.environment(),
            home.file("unshare.out"),
            home.file("unshare.out"));
        return probe.waitForExit(30s) == 0;
    }

private:
    std::string m_folder;
    std::string m_script;
};

} // namespace

TEST(QuarnelCommandLine, HelpVersionAndUnknownOptionsNeedNoDisplay)
{
    ASSERT_FALSE(quarnelBinary.empty()) << "usage: quarnel_cli_tests QUARNEL_BINARY [WESTON]";
    Home home;

    const Outcome version = runQuarnel(home, {"--version"}, {});
    EXPECT_EQ(describe(version.status), "exit status 0") << version.err;
    EXPECT_EQ(version.out, "Quarnel " QUARNEL_VERSION_TEXT " (" QUARNEL_BUILD_TEXT ")\n");
    EXPECT_EQ(version.err, "");

    const Outcome help = runQuarnel(home, {"--help"}, {});
    EXPECT_EQ(describe(help.status), "exit status 0") << help.err;
    EXPECT_EQ(help.out.rfind("Usage: quarnel [OPTION]\n", 0), 0u) << help.out;
    EXPECT_NE(help.out.find("--version"), std::string::npos);
    EXPECT_EQ(help.err, "");

    // A text that cannot be written is a failure, not a silent success.
    for (const char *option : {"--version", "--help"}) {
        ChildProcess full({quarnelBinary, option}, home.environment(), "/dev/full", home.file("err"));
        EXPECT_EQ(describe(full.waitForEnd(30s)), "exit status 1") << option;
        EXPECT_EQ(readFile(home.file("err")), "quarnel: cannot write to standard output: No space left on device\n");
    }

    for (const std::vector<std::string> &arguments : {std::vector<std::string>{"--frobnicate"}, {"-platform"}, {"x"}}) {
        const Outcome wrong = runQuarnel(home, arguments, {});
        EXPECT_EQ(describe(wrong.status), "exit status 2") << arguments[0];
        EXPECT_EQ(wrong.out, "") << arguments[0];
        EXPECT_EQ(wrong.err.rfind("quarnel: ", 0), 0u) << wrong.err;
        EXPECT_NE(wrong.err.find("'" + arguments[0] + "'"), std::string::npos) << wrong.err;
        EXPECT_NE(wrong.err.find(help.out), std::string::npos) << "the usage follows the problem:\n" << wrong.err;
    }
    EXPECT_TRUE(home.untouched());
}

TEST(QuarnelCommandLine, WithoutADisplayItSaysWhyInOneLineAndExitsWithOne)
{
    ASSERT_FALSE(quarnelBinary.empty());
    Home home;
    const std::string xDisplay = unusedXDisplay();

    struct Case {
        std::vector<std::string> arguments;
        std::vector<std::string> environment;
        std::string cause;
    };

    const std::vector<Case> cases = {
        {{}, {}, "there is no display (neither DISPLAY nor WAYLAND_DISPLAY is set)"},
        {{}, {"DISPLAY=" + xDisplay}, "the X display \"" + xDisplay + "\" did not answer"},
        {{}, {"WAYLAND_DISPLAY=wayland-gone"}, "the Wayland display \"wayland-gone\" refused the connection"},
        {{}, {"WAYLAND_DISPLAY=wayland-gone", "QT_QPA_PLATFORM=wayland"}, "the Wayland display \"wayland-gone\""},
        {{}, {"DISPLAY=" + xDisplay, "QT_QPA_PLATFORM=wayland"}, "but WAYLAND_DISPLAY is not set"},
        // Qt's own options win over the environment, as they do in Qt.
        {{"-display", xDisplay}, {}, "the X display \"" + xDisplay + "\" did not answer"},
        {{"-platform", "xcb"}, {"WAYLAND_DISPLAY=wayland-gone"}, "but DISPLAY is not set"},
    };
    for (const Case &c : cases) {
        const Outcome outcome = runQuarnel(home, c.arguments, c.environment);
        EXPECT_EQ(describe(outcome.status), "exit status 1") << c.cause << "\n" << outcome.err;
        EXPECT_EQ(outcome.out, "");
        EXPECT_EQ(outcome.err.rfind("Quarnel cannot show its windows: ", 0), 0u) << outcome.err;
        EXPECT_NE(outcome.err.find(c.cause), std::string::npos) << outcome.err;
        EXPECT_EQ(std::count(outcome.err.begin(), outcome.err.end(), '\n'), 1) << outcome.err;
    }
    EXPECT_TRUE(home.untouched());
}

TEST(QuarnelWayland, ShowsItsMainWindowOnAHeadlessCompositorAndQuitsOnSigterm)
{
    ASSERT_FALSE(quarnelBinary.empty());
    ASSERT_FALSE(westonBinary.empty()) << "usage: quarnel_cli_tests QUARNEL_BINARY WESTON";
    Home home;
    const std::string socket = "wayland-quarnel-" + std::to_string(::getpid());
    ChildProcess weston({westonBinary,
                            "--backend=headless-backend.so",
                            "--socket=" + socket,
                            "--idle-time=0",
                            "--width=1920",
                            "--height=1080"},
        home.environment(),
        home.file("weston.out"),
        home.file("weston.log"));
    const auto ready = std::chrono::steady_clock::now() + 30s;
    while (!std::filesystem::exists(home.runtime() + "/" + socket) && weston.running()
        && std::chrono::steady_clock::now() < ready)
        std::this_thread::sleep_for(50ms);
    ASSERT_TRUE(std::filesystem::exists(home.runtime() + "/" + socket)) << readFile(home.file("weston.log"));

    // Asked for Wayland by name, and found on its own when WAYLAND_DISPLAY is the only display.
    for (const std::vector<std::string> &platform : {std::vector<std::string>{"QT_QPA_PLATFORM=wayland"}, {}}) {
        const std::string what = platform.empty() ? "WAYLAND_DISPLAY alone" : platform[0];
        std::vector<std::string> env = {"WAYLAND_DISPLAY=" + socket, "WAYLAND_DEBUG=1"};
        env.insert(env.end(), platform.begin(), platform.end());
        ChildProcess quarnel(
            {quarnelBinary}, home.environment(env), home.file("quarnel.out"), home.file("quarnel.log"));

        const auto deadline = std::chrono::steady_clock::now() + 60s;
        bool shown = false;
        std::string why;
        while (!shown && quarnel.running() && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(200ms);
            why.clear();
            shown = showsToplevel(readFile(home.file("quarnel.log")), "Quarnel", QUARNEL_APP_ID_TEXT, &why);
        }
        EXPECT_TRUE(shown) << what << ": " << why;

        quarnel.signal(SIGTERM);
        const std::optional<int> status = quarnel.waitForEnd(30s, "its exit after SIGTERM");
        EXPECT_EQ(describe(status), "exit status 0") << what;
        if (!shown || !status || *status != 0) {
            // The protocol log is long; its last lines tell what happened.
            const std::string log = readFile(home.file("quarnel.log"));
            ADD_FAILURE() << log.substr(log.size() > 4000 ? log.size() - 4000 : 0);
        }
    }
    weston.signal(SIGTERM);
    EXPECT_TRUE(weston.waitForEnd(30s, "its exit after SIGTERM")) << readFile(home.file("weston.log"));
}

TEST(QuarnelDisplays, WithoutQtsWaylandPluginItTakesXWaylandOrSaysWhyInOneLine)
{
    ASSERT_FALSE(quarnelBinary.empty());
    ASSERT_FALSE(xvfbBinary.empty()) << "usage: quarnel_cli_tests QUARNEL_BINARY --xvfb=PATH --platforms=FOLDER";
    ASSERT_TRUE(std::filesystem::is_directory(platformsFolder)) << platformsFolder;
    Home home;
    const WithoutWaylandPlugin hidden(home);
    if (!hidden.available(home))
        GTEST_SKIP() << "no private mount namespace to be had here: " << readFile(home.file("unshare.out"));
    const SilentSocket compositor(home.runtime() + "/wayland-7");
    ASSERT_TRUE(compositor.listening());

    // A Wayland display that answers, but nothing Qt could show a window on it with.
    for (const std::vector<std::string> &extra : {std::vector<std::string>{},
             {"XDG_SESSION_TYPE=wayland"},
             {"QT_QPA_PLATFORM=wayland"},
             {"QT_QPA_PLATFORM_PLUGIN_PATH=" + home.file("platforms")}}) {
        std::vector<std::string> env = {"WAYLAND_DISPLAY=wayland-7"};
        env.insert(env.end(), extra.begin(), extra.end());
        const std::string what = extra.empty() ? "WAYLAND_DISPLAY alone" : extra[0];
        ChildProcess quarnel(
            hidden.command({quarnelBinary}), home.environment(env), home.file("out"), home.file("err"));
        const std::optional<int> status = quarnel.waitForEnd(30s);
        const std::string err = readFile(home.file("err"));
        EXPECT_EQ(describe(status), "exit status 1") << what << "\n" << err;
        EXPECT_EQ(err,
            "Quarnel cannot show its windows: the Wayland display \"wayland-7\" needs Qt's platform plugin "
            "\"wayland\", which is not installed (package qt6-wayland).\n")
            << what;
    }

    // XWayland: the X display of a Wayland session stands in, chosen by Quarnel or next in Qt's list of platforms.
    const std::string authority = home.file("Xauthority");
    writeXauthority(authority, "0123456789abcdef");
    const VirtualX x(home, authority);
    ASSERT_FALSE(x.display().empty()) << x.log();
    const std::string xwininfo = program("xwininfo");
    ASSERT_FALSE(xwininfo.empty()) << "xwininfo (x11-utils) is missing";
    for (const std::string &choice :
        {std::string("XDG_SESSION_TYPE=wayland"), std::string("QT_QPA_PLATFORM=wayland;xcb")}) {
        ChildProcess quarnel(hidden.command({quarnelBinary}),
            home.environment(
                {"WAYLAND_DISPLAY=wayland-7", choice, "DISPLAY=" + x.display(), "XAUTHORITY=" + authority}),
            home.file("out"),
            home.file("err"));
        bool shown = false;
        const auto deadline = std::chrono::steady_clock::now() + 60s;
        while (!shown && quarnel.running() && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(200ms);
            ChildProcess tree({xwininfo, "-root", "-tree"},
                home.environment({"DISPLAY=" + x.display(), "XAUTHORITY=" + authority}),
                home.file("tree"),
                home.file("tree"));
            shown =
                tree.waitForExit(10s) == 0 && readFile(home.file("tree")).find("\"Quarnel\": (") != std::string::npos;
        }
        EXPECT_TRUE(shown) << choice << ": no window titled Quarnel on " << x.display() << "\n"
                           << readFile(home.file("err"));
        quarnel.signal(SIGTERM);
        EXPECT_EQ(describe(quarnel.waitForEnd(30s)), "exit status 0") << choice << "\n" << readFile(home.file("err"));
        // Taking the X display is the plan, not a failure: nothing of Qt's plugin search is shown.
        EXPECT_EQ(readFile(home.file("err")), "") << choice;
    }
}

TEST(QuarnelDisplays, AnXServerThatRefusesTheAuthorisationIsAskedOnce)
{
    ASSERT_FALSE(quarnelBinary.empty());
    ASSERT_FALSE(xvfbBinary.empty()) << "usage: quarnel_cli_tests QUARNEL_BINARY --xvfb=PATH";
    Home home;
    writeXauthority(home.file("server-authority"), "0123456789abcdef");
    writeXauthority(home.file("wrong-authority"), "fedcba9876543210");
    const VirtualX x(home, home.file("server-authority"));
    ASSERT_FALSE(x.display().empty()) << x.log();

    struct Case {
        std::string authority;
        std::string reason; // the server's, as libxcb hands it over
    };

    const std::vector<Case> cases = {
        {home.file("wrong-authority"), "Invalid MIT-MAGIC-COOKIE-1 key"},
        {home.file("no-authority"), "Authorization required, but no authorization protocol specified"},
    };
    long rejected = 0;
    for (const Case &c : cases) {
        const Outcome outcome = runQuarnel(home, {}, {"DISPLAY=" + x.display(), "XAUTHORITY=" + c.authority});
        EXPECT_EQ(describe(outcome.status), "exit status 1") << outcome.err;
        EXPECT_EQ(outcome.err,
            "Quarnel cannot show its windows: the X display \"" + x.display() + "\" refused the connection (" + c.reason
                + ").\n");
        EXPECT_EQ(x.rejections(), rejected + 1) << "a refusal is not asked again:\n" << x.log();
        rejected = x.rejections();
    }
    EXPECT_TRUE(home.untouched());
}

// The processes of session `session` still there, as "pid command" lines.
std::string processesOfSession(pid_t session)
{
    std::string found;
    for (const auto &entry : std::filesystem::directory_iterator("/proc")) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        std::string stat;
        try {
            stat = readFile(entry.path() / "stat");
        } catch (const std::exception &) {
            continue; // gone meanwhile
        }
        // pid (comm) state ppid pgrp session ...
        const std::size_t end = stat.rfind(')');
        if (end == std::string::npos)
            continue;
        std::istringstream fields(stat.substr(end + 1));
        std::string state;
        long parent = 0, group = 0, sessionOf = 0;
        fields >> state >> parent >> group >> sessionOf;
        if (sessionOf == session)
            found += name + " " + stat.substr(stat.find('(') + 1, end - stat.find('(') - 1) + "\n";
    }
    return found;
}

// Whether a process named `command` in session `session` handles SIGINT (its handler is installed).
bool handlesSigint(pid_t session, const std::string &command)
{
    std::istringstream lines(processesOfSession(session));
    for (std::string pid, name; lines >> pid >> name;) {
        if (name != command)
            continue;
        try {
            const std::string status = readFile("/proc/" + pid + "/status");
            const std::size_t at = status.find("\nSigCgt:");
            if (at != std::string::npos && (std::stoull(status.substr(at + 9), nullptr, 16) & (1ull << (SIGINT - 1))))
                return true;
        } catch (const std::exception &) {
            // gone meanwhile
        }
    }
    return false;
}

TEST(QuarnelHeadlessRun, CtrlCQuitsQuarnelTheNormalWayThenTheDisplayAndLeavesNothing)
{
    ASSERT_FALSE(quarnelBinary.empty());
    ASSERT_FALSE(runHeadlessScript.empty()) << "usage: quarnel_cli_tests QUARNEL_BINARY --run-headless=SCRIPT";
    Home home;
    const std::string shot = home.file("quarnel.png");

    // A session of its own, whose process group a terminal's Ctrl+C would reach: the script, as the user starts it.
    ChildProcess run({runHeadlessScript, quarnelBinary, shot},
        home.environment(),
        home.file("run.log"),
        home.file("run.log"),
        ChildProcess::Output::replace,
        ChildProcess::Grouping::session);
    // Up, on the screen that the pictures show, and ready to be asked to quit.
    const auto deadline = std::chrono::steady_clock::now() + 90s;
    while (!(std::filesystem::exists(shot) && handlesSigint(run.pid(), "quarnel")) && run.running()
        && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(100ms);
    ASSERT_TRUE(std::filesystem::exists(shot)) << "no screenshot; the run said:\n" << readFile(home.file("run.log"));
    ASSERT_TRUE(handlesSigint(run.pid(), "quarnel")) << processesOfSession(run.pid());
    const std::string during = processesOfSession(run.pid());
    EXPECT_NE(during.find("Xvfb"), std::string::npos) << during;
    EXPECT_NE(during.find("quarnel"), std::string::npos) << during;

    // Ctrl+C, twice, as an impatient user presses it.
    ::kill(-run.pid(), SIGINT);
    std::this_thread::sleep_for(50ms);
    ::kill(-run.pid(), SIGINT);
    const std::optional<int> status = run.waitForEnd(60s);
    const std::string log = readFile(home.file("run.log"));
    EXPECT_EQ(describe(status), "exit status 0") << log;
    EXPECT_EQ(log.find("X11 connection"), std::string::npos) << "Quarnel lost its display before it quit:\n" << log;
    // A child caught between its fork and its exec (GLib's try at starting a session bus, where none runs) ends on
    // its own a moment later: only what is still there after that counts as left running.
    std::string running = processesOfSession(run.pid());
    for (const auto until = std::chrono::steady_clock::now() + 5s;
         !running.empty() && std::chrono::steady_clock::now() < until;
         running = processesOfSession(run.pid()))
        std::this_thread::sleep_for(100ms);
    EXPECT_EQ(running, "") << "left running";

    // Nothing left in the temporary folder (the display's authority and its folder), and Quarnel's socket gone from
    // the session folder.
    std::string left;
    for (const auto &entry : std::filesystem::directory_iterator(home.path() + "/tmp"))
        left += entry.path().string() + "\n";
    for (const auto &entry : std::filesystem::directory_iterator(home.runtime())) {
        if (entry.path().filename().string().starts_with("Quarnel"))
            left += entry.path().string() + "\n";
    }
    EXPECT_EQ(left, "");
}

int main(int argc, char **argv)
{
    testing::InitGoogleTest(&argc, argv);
    if (argc > 1)
        quarnelBinary = argv[1];
    for (int i = 2; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument.starts_with("--xvfb="))
            xvfbBinary = argument.substr(7);
        else if (argument.starts_with("--platforms="))
            platformsFolder = argument.substr(12);
        else if (argument.starts_with("--run-headless="))
            runHeadlessScript = argument.substr(15);
        else
            westonBinary = argument;
    }
    return RUN_ALL_TESTS();
}
