// The real `quarnel` binary's command line, its answer when there is no display, and a start on a headless Wayland
// compositor. Run by ctest with the binary's path (and, for the Wayland test, weston's) as arguments.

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
#include <sys/stat.h>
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
        {{}, {"DISPLAY=" + xDisplay}, "the X display \"" + xDisplay + "\" refused the connection"},
        {{}, {"WAYLAND_DISPLAY=wayland-gone"}, "the Wayland display \"wayland-gone\" refused the connection"},
        {{}, {"WAYLAND_DISPLAY=wayland-gone", "QT_QPA_PLATFORM=wayland"}, "the Wayland display \"wayland-gone\""},
        {{}, {"DISPLAY=" + xDisplay, "QT_QPA_PLATFORM=wayland"}, "but WAYLAND_DISPLAY is not set"},
        // Qt's own options win over the environment, as they do in Qt.
        {{"-display", xDisplay}, {}, "the X display \"" + xDisplay + "\" refused the connection"},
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

int main(int argc, char **argv)
{
    testing::InitGoogleTest(&argc, argv);
    if (argc > 1)
        quarnelBinary = argv[1];
    if (argc > 2)
        westonBinary = argv[2];
    return RUN_ALL_TESTS();
}
