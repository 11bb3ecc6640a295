// The real `quarnel` binary on a virtual display: started as a user would start it, on a temporary home folder whose
// settings name a folder of real projects. Run by ctest under xvfb-run, with the binary's path as the argument.

#include "core/base/Date.h"
#include "core/base/FileStat.h"
#include "core/base/UserFolders.h"
#include "core/cleanup/TrashMover.h"
#include "core/store/CleanupLog.h"
#include "core/store/SettingsStore.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/HungMount.h"
#include "tests/support/TestSupport.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <grp.h>
#include <gtest/gtest.h>
#include <map>
#include <optional>
#include <poll.h>
#include <pwd.h>
#include <set>
#include <sstream>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace quarnel;
using namespace quarnel::test;
using namespace std::chrono_literals;

namespace
{

std::string quarnelBinary;

// Quarnel as a child process with its own environment, its output added to one file.
class Process : public ChildProcess
{
public:
    Process(const std::string &program, const std::vector<std::string> &environment, const std::string &outputFile)
        : ChildProcess({program}, environment, outputFile, outputFile, Output::append)
    {
    }
};

// The X windows of class "quarnel" with the title "Quarnel" that are mapped and viewable.
int viewableMainWindows()
{
    const CommandResult tree = run({"xwininfo", "-root", "-tree"});
    int count = 0;
    std::istringstream lines(tree.output);
    for (std::string line; std::getline(lines, line);) {
        if (line.find("\"Quarnel\": (\"quarnel\" \"Quarnel\")") == std::string::npos)
            continue;
        std::istringstream fields(line);
        std::string id;
        fields >> id;
        if (run({"xwininfo", "-id", id}).output.find("Map State: IsViewable") != std::string::npos)
            ++count;
    }
    return count;
}

// Generous: under the sanitizers, with every core busy with other tests, a start can take many seconds.
bool waitForMainWindow(std::chrono::milliseconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < deadline) {
        if (viewableMainWindows() == 1)
            return true;
        std::this_thread::sleep_for(100ms);
    }
    return false;
}

std::string realHomeFolder()
{
    const passwd *entry = ::getpwuid(::getuid());
    return entry && entry->pw_dir ? entry->pw_dir : "/root";
}

// What Quarnel could leave outside a home folder given through the environment: entries of these folders with the
// names Quarnel gives its folders, lock and socket, and the Trash, with their change times. Other programs on the
// machine (other tests among them) may write elsewhere meanwhile, so nothing else is compared.
std::map<std::string, long long> footprintOutsideHome()
{
    const std::string realHome = realHomeFolder();
    const std::vector<std::string> folders = {realHome,
        realHome + "/.config",
        realHome + "/.local/share",
        realHome + "/.cache",
        "/tmp",
        "/var/tmp",
        "/dev/shm",
        std::filesystem::current_path().string()};
    std::map<std::string, long long> found;
    for (const std::string &folder : folders) {
        for (const std::string &name : entryNames(folder)) {
            const bool ours = name == "Quarnel" || name.rfind("Quarnel-", 0) == 0
                || name.rfind("QuarnelPreview-", 0) == 0 || name.rfind("runtime-", 0) == 0 || name == "Trash";
            struct stat status = {};
            if (ours && ::lstat((folder + "/" + name).c_str(), &status) == 0)
                found[folder + "/" + name] = status.st_ctim.tv_sec * 1000000000LL + status.st_ctim.tv_nsec;
        }
    }
    return found;
}

// A temporary home holding real projects, and the environment of a user whose home it is.
class EndToEndHome
{
public:
    EndToEndHome()
    {
        const std::string projects = dev() + "/projects";
        writeFile(projects + "/web/package.json", "{\"name\": \"web\"}\n");
        makeDirs(projects + "/web/node_modules/.bin");
        writeFileOfSize(projects + "/web/node_modules/left-pad/index.js", 40000);
        writeFile(projects + "/engine/Cargo.toml", "[package]\nname = \"engine\"\n");
        writeFile(projects + "/engine/src/main.rs", "fn main() {}\n");
        // Without Cargo's markers (CACHEDIR.TAG, .rustc_info.json, .fingerprint) this `target` is not build output.
        writeFileOfSize(projects + "/engine/target/debug/engine", 120000);
        writeFile(projects + "/tool/pyproject.toml", "[project]\nname = \"tool\"\n");
        writeFile(projects + "/tool/.venv/pyvenv.cfg", "home = /usr/bin\n");
        makeDirs(home() + "/run");
        ::chmod((home() + "/run").c_str(), 0700);
        makeDirs(home() + "/tmp");

        AppSettings settings;
        settings.scanRoots = {ScanRoot{projects, std::nullopt}};
        store().save(settings);
    }

    std::string home() const { return m_root.path() + "/home"; }

    std::string dev() const { return home() + "/dev"; }

    SettingsStore store() const { return SettingsStore{home() + "/.local/share/Quarnel"}; }

    std::vector<std::string> environment(bool testMode = false) const
    {
        std::vector<std::string> env = {"HOME=" + home(),
            "XDG_DATA_HOME=" + home() + "/.local/share",
            "XDG_CONFIG_HOME=" + home() + "/.config",
            "XDG_CACHE_HOME=" + home() + "/.cache",
            "XDG_RUNTIME_DIR=" + home() + "/run",
            "TMPDIR=" + home() + "/tmp",
            "PATH=/usr/local/bin:/usr/bin:/bin",
            "LANG=C.UTF-8",
            "QT_QPA_PLATFORM=xcb"};
        for (const char *name : {"DISPLAY", "XAUTHORITY", "ASAN_OPTIONS", "UBSAN_OPTIONS"}) {
            if (const char *value = std::getenv(name))
                env.push_back(std::string(name) + "=" + value);
        }
        if (testMode)
            env.push_back("XCTestConfigurationFilePath=");
        return env;
    }

    std::string log() const { return m_root.path() + "/quarnel.log"; }

private:
    TempDir m_root;
};

// Starts Quarnel at a first start, waits (a minute at most) for the scan it runs by itself to be stored in
// `lastScan`, then quits it with SIGTERM.
void runTheFirstScan(const EndToEndHome &home, const std::string &lastScan)
{
    Process app(quarnelBinary, home.environment(), home.log());
    ASSERT_TRUE(waitForMainWindow(60s)) << readFile(home.log());
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    while (!std::filesystem::exists(lastScan) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(100ms);
    app.signal(SIGTERM);
    ASSERT_EQ(app.waitForExit(30s), std::optional<int>(0)) << readFile(home.log());
}

} // namespace

TEST(QuarnelEndToEnd, StartsHandsASecondStartOverAndQuitsOnSigterm)
{
    ASSERT_FALSE(quarnelBinary.empty()) << "usage: quarnel_e2e_tests QUARNEL_BINARY";
    ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "run under xvfb-run";
    EndToEndHome home;
    const std::map<std::string, long long> outsideBefore = footprintOutsideHome();
    ASSERT_EQ(viewableMainWindows(), 0);

    Process first(quarnelBinary, home.environment(), home.log());
    ASSERT_TRUE(waitForMainWindow(60s)) << readFile(home.log());

    // A second start hands over to the first and exits at once; the first goes on with its one window.
    Process second(quarnelBinary, home.environment(), home.log());
    EXPECT_EQ(second.waitForExit(30s), std::optional<int>(0)) << readFile(home.log());
    EXPECT_TRUE(first.running());
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(viewableMainWindows(), 1);
    const std::string socket = home.home() + "/run/Quarnel-" + std::string(::getpwuid(::getuid())->pw_name) + ".socket";
    EXPECT_TRUE(std::filesystem::exists(socket));

    first.signal(SIGTERM);
    EXPECT_EQ(first.waitForExit(30s), std::optional<int>(0)) << readFile(home.log());
    EXPECT_FALSE(std::filesystem::exists(socket));

    // The settings are still the user's, readable and whole.
    const SettingsStore::LoadResult loaded = home.store().load();
    EXPECT_EQ(loaded.status, SettingsFileStatus::read);
    ASSERT_EQ(loaded.settings.scanRoots.size(), 1u);
    EXPECT_EQ(loaded.settings.scanRoots[0].path, home.dev() + "/projects");
    EXPECT_FALSE(std::filesystem::exists(home.store().directory + "/settings.json.unreadable"));
    // Nothing of the projects moved.
    EXPECT_TRUE(FileStat::lstat(home.dev() + "/projects/web/node_modules/left-pad/index.js"));
    EXPECT_FALSE(std::filesystem::exists(home.home() + "/.local/share/Trash"));

    EXPECT_EQ(footprintOutsideHome(), outsideBefore);
    // Both starts went as they should: nothing was logged.
    EXPECT_EQ(readFile(home.log()), "");
}

namespace
{

// The environment with XDG_RUNTIME_DIR set to `runtime`, or unset.
std::vector<std::string> withRuntimeFolder(
    std::vector<std::string> environment, const std::optional<std::string> &runtime)
{
    std::erase_if(environment, [](const std::string &entry) {
        return entry.rfind("XDG_RUNTIME_DIR=", 0) == 0;
    });
    if (runtime)
        environment.push_back("XDG_RUNTIME_DIR=" + *runtime);
    return environment;
}

std::string loginName()
{
    const passwd *entry = ::getpwuid(::getuid());
    return entry && entry->pw_name ? entry->pw_name : std::to_string(::getuid());
}

// What identifies one version of a file: its bytes, its inode and its modification time.
std::string fileVersion(const std::string &path)
{
    struct stat status = {};
    if (::lstat(path.c_str(), &status) != 0)
        return "missing";
    return std::to_string(status.st_ino) + "/" + std::to_string(status.st_mtim.tv_sec) + "."
        + std::to_string(status.st_mtim.tv_nsec) + "/" + readFile(path);
}

bool waitForViewableWindows(int count, std::chrono::milliseconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < deadline) {
        if (viewableMainWindows() == count)
            return true;
        std::this_thread::sleep_for(100ms);
    }
    return false;
}

} // namespace

TEST(QuarnelEndToEnd, OneQuarnelPerDataFolderWhateverTheSessionItIsStartedFrom)
{
    ASSERT_FALSE(quarnelBinary.empty());
    EndToEndHome home;
    const std::string settings = home.store().settingsURL();
    const std::string lastScan = home.store().directory + "/last-scan.json";

    Process first(quarnelBinary, withRuntimeFolder(home.environment(), home.home() + "/run"), home.log());
    ASSERT_TRUE(waitForMainWindow(60s)) << readFile(home.log());
    // Once its own start-up writing (settings, the first scan) is done.
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    while (!std::filesystem::exists(lastScan) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(100ms);
    ASSERT_TRUE(std::filesystem::exists(lastScan)) << readFile(home.log());
    std::this_thread::sleep_for(500ms);
    const std::string settingsBefore = fileVersion(settings);
    const std::string lastScanBefore = fileVersion(lastScan);

    // Started from su or ssh: another runtime folder, or none. Each is told, and writes nothing.
    makeDirs(home.home() + "/run-other");
    ::chmod((home.home() + "/run-other").c_str(), 0700);
    for (const std::optional<std::string> &runtime :
        {std::optional<std::string>(home.home() + "/run-other"), std::optional<std::string>()}) {
        const std::string shown = runtime.value_or("unset");
        const std::string log = home.log() + ".later";
        Process later(quarnelBinary, withRuntimeFolder(home.environment(), runtime), log);
        // Its alert next to the first one's window, and no window of its own.
        ASSERT_TRUE(waitForViewableWindows(2, 60s)) << shown << ": " << readFile(log);
        EXPECT_TRUE(later.running()) << shown;
        EXPECT_NE(readFile(log).find("Quarnel is already running for this user."), std::string::npos)
            << shown << ": " << readFile(log);
        later.signal(SIGTERM);
        EXPECT_EQ(later.waitForExit(30s), std::optional<int>(1)) << shown << ": " << readFile(log);
        EXPECT_TRUE(waitForViewableWindows(1, 10s)) << shown;
        EXPECT_EQ(fileVersion(settings), settingsBefore) << shown;
        EXPECT_EQ(fileVersion(lastScan), lastScanBefore) << shown;
        std::filesystem::remove(log);
    }
    EXPECT_TRUE(entryNames(home.home() + "/run-other").empty());
    EXPECT_TRUE(first.running());

    first.signal(SIGTERM);
    EXPECT_EQ(first.waitForExit(30s), std::optional<int>(0)) << readFile(home.log());
    const SettingsStore::LoadResult loaded = home.store().load();
    EXPECT_EQ(loaded.status, SettingsFileStatus::read);
    ASSERT_EQ(loaded.settings.scanRoots.size(), 1u);
    EXPECT_EQ(loaded.settings.scanRoots[0].path, home.dev() + "/projects");
}

TEST(QuarnelEndToEnd, ARefusedSecondStartEndsWithStatusOneHoweverOftenItIsSignalled)
{
    ASSERT_FALSE(quarnelBinary.empty());
    EndToEndHome home;
    Process first(quarnelBinary, withRuntimeFolder(home.environment(), home.home() + "/run"), home.log());
    ASSERT_TRUE(waitForMainWindow(60s)) << readFile(home.log());
    makeDirs(home.home() + "/run-other");
    ::chmod((home.home() + "/run-other").c_str(), 0700);

    // Signalled again and again while its alert shows and on its whole way out, as a session that ends does.
    for (const int number : {SIGTERM, SIGINT, SIGHUP}) {
        const std::string shown = strsignal(number);
        const std::string log = home.log() + ".later";
        Process later(quarnelBinary, withRuntimeFolder(home.environment(), home.home() + "/run-other"), log);
        ASSERT_TRUE(waitForViewableWindows(2, 60s)) << shown << ": " << readFile(log);
        std::optional<int> status;
        const auto deadline = std::chrono::steady_clock::now() + 30s;
        while (!status && std::chrono::steady_clock::now() < deadline) {
            later.signal(number);
            status = later.waitForEnd(1ms, "");
        }
        ASSERT_TRUE(status) << shown << ": still running after 30 s of signals";
        EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 1)
            << shown << ": "
            << (WIFSIGNALED(*status) ? "ended by " + std::string(strsignal(WTERMSIG(*status)))
                                     : "exit status " + std::to_string(WEXITSTATUS(*status)))
            << "\n"
            << readFile(log);
        std::filesystem::remove(log);
        EXPECT_TRUE(waitForViewableWindows(1, 10s)) << shown;
    }
    EXPECT_TRUE(first.running());
    first.signal(SIGTERM);
    EXPECT_EQ(first.waitForExit(30s), std::optional<int>(0)) << readFile(home.log());
}

TEST(QuarnelEndToEnd, ALockAnotherUserPlantedInTheTemporaryFolderStopsNoStart)
{
    ASSERT_FALSE(quarnelBinary.empty());
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to act as another user";
    EndToEndHome home;
    const std::string temporary = home.home() + "/tmp";
    // Writable by everyone, as /tmp is; owned by the other user, so that the system's protection of files others
    // planted in sticky folders does not already keep the old lock file from being opened.
    ASSERT_EQ(::chmod(temporary.c_str(), 01777), 0);
    ASSERT_EQ(::chown(temporary.c_str(), 65534, 65534), 0);
    const std::string planted = temporary + "/Quarnel-" + loginName() + ".lock";

    // Another user holds a lock file where the lock used to be, for as long as the test runs.
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t planter = ::fork();
    ASSERT_GE(planter, 0);
    if (planter == 0) {
        ::close(ready[0]);
        if (::setgroups(0, nullptr) != 0 || ::setresgid(65534, 65534, 65534) != 0
            || ::setresuid(65534, 65534, 65534) != 0)
            ::_exit(1);
        const int fd = ::open(planted.c_str(), O_RDWR | O_CREAT, 0644);
        if (fd < 0 || ::flock(fd, LOCK_EX | LOCK_NB) != 0)
            ::_exit(1);
        (void)!::write(ready[1], "x", 1);
        for (;;)
            ::pause();
    }
    ::close(ready[1]);
    char byte = 0;
    pollfd readable{ready[0], POLLIN, 0};
    const bool planterReady = ::poll(&readable, 1, 10000) == 1 && ::read(ready[0], &byte, 1) == 1;
    ::close(ready[0]);
    if (!planterReady) {
        ::kill(planter, SIGKILL);
        ::waitpid(planter, nullptr, 0);
        FAIL() << "the lock could not be planted as another user";
    }

    {
        Process app(quarnelBinary, withRuntimeFolder(home.environment(), std::nullopt), home.log());
        EXPECT_TRUE(waitForMainWindow(60s)) << readFile(home.log());
        app.signal(SIGTERM);
        EXPECT_EQ(app.waitForExit(30s), std::optional<int>(0)) << readFile(home.log());
    }
    ::kill(planter, SIGKILL);
    ::waitpid(planter, nullptr, 0);
}

TEST(QuarnelEndToEnd, ScansOnItsOwnAtStartNotAgainWithinADayAndAgainAfterIt)
{
    ASSERT_FALSE(quarnelBinary.empty());
    EndToEndHome home;
    const std::string projects = home.dev() + "/projects";
    const std::string lastScan = home.store().directory + "/last-scan.json";
    ASSERT_FALSE(std::filesystem::exists(lastScan));

    // Nobody presses Scan: the window scans by itself because no scan ever ran.
    ASSERT_NO_FATAL_FAILURE(runTheFirstScan(home, lastScan));
    const std::optional<SettingsStore::CachedScan> scanned = home.store().loadCachedScan();
    ASSERT_TRUE(scanned) << "no last-scan.json after the automatic scan";
    std::vector<std::string> projectPaths;
    std::vector<std::string> artifactPaths;
    for (const Project &project : scanned->projects) {
        projectPaths.push_back(project.path);
        for (const Artifact &artifact : project.artifacts) {
            artifactPaths.push_back(artifact.path);
            ASSERT_TRUE(artifact.size.has_value()) << artifact.path;
            // Sized as `du -sB1` counts the folder.
            const CommandResult du = run({"du", "-sB1", artifact.path});
            ASSERT_EQ(du.exitCode, 0) << du.output;
            EXPECT_EQ(artifact.size->reclaimableBytes, std::strtoll(du.output.c_str(), nullptr, 10)) << artifact.path;
        }
    }
    std::ranges::sort(projectPaths);
    std::ranges::sort(artifactPaths);
    EXPECT_EQ(projectPaths, (std::vector<std::string>{projects + "/engine", projects + "/tool", projects + "/web"}));
    EXPECT_EQ(artifactPaths, (std::vector<std::string>{projects + "/tool/.venv", projects + "/web/node_modules"}));

    // A second start within the day shows the stored results and does not scan again: the file stays as it was,
    // though a scan would now also find a new project.
    const std::string written = readFile(lastScan);
    writeFile(projects + "/late/package.json", "{\"name\": \"late\"}\n");
    makeDirs(projects + "/late/node_modules/.bin");
    writeFileOfSize(projects + "/late/node_modules/left-pad/index.js", 4000);
    {
        Process app(quarnelBinary, home.environment(), home.log());
        ASSERT_TRUE(waitForMainWindow(60s)) << readFile(home.log());
        std::this_thread::sleep_for(3s);
        app.signal(SIGTERM);
        EXPECT_EQ(app.waitForExit(30s), std::optional<int>(0)) << readFile(home.log());
    }
    EXPECT_EQ(readFile(lastScan), written);

    // Once the last scan is more than a day old, the next start scans again and finds the new project.
    SettingsStore::CachedScan aged = *scanned;
    aged.date = Date::now().addingSeconds(-86401);
    home.store().saveCachedScan(aged);
    {
        Process app(quarnelBinary, home.environment(), home.log());
        ASSERT_TRUE(waitForMainWindow(60s)) << readFile(home.log());
        const auto deadline = std::chrono::steady_clock::now() + 60s;
        std::optional<SettingsStore::CachedScan> rescanned;
        while (std::chrono::steady_clock::now() < deadline) {
            rescanned = home.store().loadCachedScan();
            if (rescanned && rescanned->date > aged.date)
                break;
            std::this_thread::sleep_for(100ms);
        }
        app.signal(SIGTERM);
        EXPECT_EQ(app.waitForExit(30s), std::optional<int>(0)) << readFile(home.log());
        ASSERT_TRUE(rescanned && rescanned->date > aged.date) << "no new scan of a day-old last scan";
        EXPECT_EQ(rescanned->projects.size(), 4u);
        EXPECT_TRUE(std::ranges::any_of(rescanned->projects, [&](const Project &project) {
            return project.path == projects + "/late" && project.artifacts.size() == 1;
        }));
    }
}

TEST(QuarnelEndToEnd, StartsWithOnlyRefusedLocationsScanNothingAndWriteNothingUnderLoad)
{
    ASSERT_FALSE(quarnelBinary.empty());
    EndToEndHome home;
    AppSettings settings;
    settings.scanRoots = {ScanRoot{home.home(), std::nullopt}}; // refused: the home folder itself
    home.store().save(settings);
    const std::string lastScan = home.store().directory + "/last-scan.json";
    const std::string settingsBefore = readFile(home.store().settingsURL());

    // A busy loop per core, so that the locations' checks answer late, as on a loaded machine; bounded on its own
    // and ended with the test.
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    ChildProcess load({"/usr/bin/timeout",
                          "120",
                          "/bin/sh",
                          "-c",
                          "for i in $(seq " + std::to_string(cores) + "); do (while :; do :; done) & done; wait"},
        {"PATH=/usr/bin:/bin"},
        "/dev/null",
        "/dev/null");
    for (int start = 0; start < 5; ++start) {
        SCOPED_TRACE("start " + std::to_string(start + 1));
        Process app(quarnelBinary, home.environment(), home.log());
        ASSERT_TRUE(waitForMainWindow(60s)) << readFile(home.log());
        // Long enough for the checks to answer and for a scan of an empty list to end.
        std::this_thread::sleep_for(2s);
        app.signal(SIGTERM);
        EXPECT_EQ(app.waitForExit(30s), std::optional<int>(0)) << readFile(home.log());
        EXPECT_FALSE(std::filesystem::exists(lastScan)) << "a scan ran on refused locations";
    }
    EXPECT_EQ(readFile(home.store().settingsURL()), settingsBefore);
}

TEST(QuarnelEndToEnd, AnItemTrashRestorePutsBackWhileHistoryIsOpenIsListedWithItsSizeAgain)
{
    ASSERT_FALSE(quarnelBinary.empty());
    for (const char *tool : {"/usr/bin/trash-restore", "/usr/bin/xdotool"}) {
        if (::access(tool, X_OK) != 0)
            GTEST_SKIP() << tool << " is not installed";
    }
    EndToEndHome home;
    const std::string lastScan = home.store().directory + "/last-scan.json";
    const std::string modules = home.dev() + "/projects/web/node_modules";
    ASSERT_NO_FATAL_FAILURE(runTheFirstScan(home, lastScan));
    const auto sizeIn = [&](const std::optional<SettingsStore::CachedScan> &scan) -> std::optional<std::int64_t> {
        for (const Project &project : scan ? scan->projects : std::vector<Project>{}) {
            for (const Artifact &artifact : project.artifacts) {
                if (artifact.path == modules && artifact.size)
                    return artifact.size->reclaimableBytes;
            }
        }
        return std::nullopt;
    };
    SettingsStore::CachedScan scanned = *home.store().loadCachedScan();
    const std::optional<std::int64_t> measured = sizeIn(scanned);
    ASSERT_TRUE(measured) << "the first scan did not measure " << modules;

    // Cleaned as Quarnel cleans: moved to the Trash, logged, and gone from the last scan.
    CleanupLogEntry entry;
    entry.date = Date::now();
    entry.originalPath = modules;
    entry.trashPath = TrashMover::moveToTrash(modules, UserFolders{home.home(), home.home() + "/.local/share"});
    entry.bytes = *measured;
    entry.ruleID = "node.node_modules";
    entry.projectPath = home.dev() + "/projects/web";
    entry.cleanupID = "CLEANUP";
    CleanupLog{home.store().logURL()}.append({entry});
    for (Project &project : scanned.projects) {
        std::erase_if(project.artifacts, [&](const Artifact &artifact) {
            return artifact.path == modules;
        });
    }
    home.store().saveCachedScan(scanned);

    Process app(quarnelBinary, home.environment(), home.log());
    ASSERT_TRUE(waitForMainWindow(60s)) << readFile(home.log());
    // History open, as the user has it when the item is put back elsewhere: Ctrl+Y in the main window.
    const CommandResult keys =
        run({"xdotool", "search", "--onlyvisible", "--name", "^Quarnel$", "windowfocus", "--sync", "key", "ctrl+y"});
    ASSERT_EQ(keys.exitCode, 0) << keys.output;
    std::this_thread::sleep_for(1s);

    std::vector<std::string> environment = home.environment();
    ChildProcess restore({"/bin/sh", "-c", "echo 0 | trash-restore '" + modules + "'"},
        environment,
        home.log(),
        home.log(),
        ChildProcess::Output::append);
    ASSERT_EQ(restore.waitForExit(30s), std::optional<int>(0)) << readFile(home.log());
    ASSERT_TRUE(FileStat::lstat(modules));

    // Measured again and saved, as after Put Back: what the main window lists.
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    std::optional<std::int64_t> listed;
    while (!listed && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(100ms);
        listed = sizeIn(home.store().loadCachedScan());
    }
    EXPECT_EQ(listed, measured) << readFile(home.log());
    app.signal(SIGTERM);
    EXPECT_EQ(app.waitForExit(30s), std::optional<int>(0)) << readFile(home.log());
}

TEST(QuarnelEndToEnd, TestModeKeepsItsSettingsInAFreshTemporaryFolder)
{
    ASSERT_FALSE(quarnelBinary.empty());
    EndToEndHome home;
    const std::string settingsBefore = readFile(home.store().settingsURL());
    const std::map<std::string, long long> outsideBefore = footprintOutsideHome();

    Process app(quarnelBinary, home.environment(true), home.log());
    ASSERT_TRUE(waitForMainWindow(60s)) << readFile(home.log());
    app.signal(SIGINT);
    EXPECT_EQ(app.waitForExit(30s), std::optional<int>(0)) << readFile(home.log());

    std::vector<std::string> previews;
    for (const std::string &name : entryNames(home.home() + "/tmp")) {
        if (name.rfind("QuarnelPreview-", 0) == 0)
            previews.push_back(name);
    }
    ASSERT_EQ(previews.size(), 1u);
    EXPECT_TRUE(std::filesystem::exists(home.home() + "/tmp/" + previews[0] + "/settings.json"));
    EXPECT_EQ(readFile(home.store().settingsURL()), settingsBefore);
    EXPECT_EQ(footprintOutsideHome(), outsideBefore);
}

// What the process said it measured, on the test's own output (the note reports these).
void report(const std::string &what, std::chrono::steady_clock::duration took)
{
    std::printf("[ measured ] %s: %lld ms\n",
        what.c_str(),
        static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(took).count()));
    std::fflush(stdout);
}

TEST(QuarnelEndToEnd, ALocationOnAShareThatStoppedAnsweringDelaysNeitherTheWindowNorTheQuit)
{
    ASSERT_FALSE(quarnelBinary.empty());
    QUARNEL_RUN_IN_PRIVATE_MOUNT_NAMESPACE(300);
    EndToEndHome home;
    const std::string share = home.dev() + "/share";
    makeDirs(share);
    AppSettings settings;
    settings.scanRoots = {
        ScanRoot{share + "/projects", std::nullopt}, ScanRoot{home.dev() + "/projects", std::nullopt}};
    home.store().save(settings);
    QUARNEL_HUNG_MOUNT(hung, share);

    const auto started = std::chrono::steady_clock::now();
    Process quarnel(quarnelBinary, home.environment(), home.log());
    ASSERT_TRUE(waitForMainWindow(60s)) << readFile(home.log());
    report("start to a mapped window, a location on a hung share", std::chrono::steady_clock::now() - started);

    // The first scan starts by itself on the location that answered; the share's check never does, so it is left
    // out, and the local location's projects are kept.
    const std::string lastScan = home.store().directory + "/last-scan.json";
    const auto deadline = std::chrono::steady_clock::now() + 90s;
    while (!std::filesystem::exists(lastScan) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(100ms);
    ASSERT_TRUE(std::filesystem::exists(lastScan)) << "the scan never ended: " << readFile(home.log());
    const std::optional<SettingsStore::CachedScan> scanned = home.store().loadCachedScan();
    ASSERT_TRUE(scanned);
    EXPECT_EQ(scanned->projects.size(), 3u);
    EXPECT_TRUE(quarnel.running());

    // What a user could send with a problem report: the check that did not answer (the scan leaves such a location
    // out before it starts) and the end without the static destructors, each under its subsystem's category.
    const std::string unanswered =
        "quarnel.model: The check of a scan location has not answered within 500 ms: " + share;
    const auto warned = std::chrono::steady_clock::now() + 30s;
    while (readFile(home.log()).find(unanswered) == std::string::npos && std::chrono::steady_clock::now() < warned)
        std::this_thread::sleep_for(50ms);

    const auto asked = std::chrono::steady_clock::now();
    quarnel.signal(SIGTERM);
    EXPECT_EQ(quarnel.waitForExit(20s), std::optional<int>(0)) << readFile(home.log());
    report("SIGTERM to exit, a location on a hung share", std::chrono::steady_clock::now() - asked);
    const std::string logged = readFile(home.log());
    EXPECT_NE(logged.find(unanswered), std::string::npos) << logged;
    EXPECT_NE(logged.find("quarnel.windows: "), std::string::npos) << logged;
    const SettingsStore::LoadResult loaded = home.store().load();
    EXPECT_EQ(loaded.status, SettingsFileStatus::read);
    EXPECT_EQ(loaded.settings.scanRoots, settings.scanRoots);
}

TEST(QuarnelEndToEnd, AScanStuckOnAHungShareInsideALocationKeepsTheWindowAnsweringAndTheQuitShort)
{
    ASSERT_FALSE(quarnelBinary.empty());
    QUARNEL_RUN_IN_PRIVATE_MOUNT_NAMESPACE(300);
    EndToEndHome home;
    const std::string share = home.dev() + "/projects/mounted";
    makeDirs(share);
    // A scan two days old: the window scans again by itself at start, and the walk meets the share.
    const std::string lastScan = home.store().directory + "/last-scan.json";
    home.store().saveCachedScan(SettingsStore::CachedScan{Date::now().addingSeconds(-2 * 86400), {}});
    const std::string log = home.store().logURL();
    writeFile(log,
        "{\"date\":\"2026-12-01T10:00:00Z\",\"originalPath\":\"" + home.dev()
            + "/old/node_modules\",\"bytes\":1000,\"ruleID\":\"node.node_modules\"}\n");
    const std::string settingsBefore = readFile(home.store().settingsURL());
    const std::string lastScanBefore = readFile(lastScan);
    const std::string logBefore = readFile(log);
    QUARNEL_HUNG_MOUNT(hung, share);

    Process quarnel(quarnelBinary, home.environment(), home.log());
    ASSERT_TRUE(waitForMainWindow(60s)) << readFile(home.log());
    std::this_thread::sleep_for(3s); // the scan is in the share by now, for good
    EXPECT_EQ(readFile(lastScan), lastScanBefore) << "the stuck scan has not finished";

    // The window answers: a second start is handed over to it through its event loop.
    Process second(quarnelBinary, home.environment(), home.log());
    EXPECT_EQ(second.waitForExit(30s), std::optional<int>(0)) << readFile(home.log());
    EXPECT_TRUE(quarnel.running());

    const auto asked = std::chrono::steady_clock::now();
    quarnel.signal(SIGTERM);
    EXPECT_EQ(quarnel.waitForExit(20s), std::optional<int>(0)) << readFile(home.log());
    report("SIGTERM to exit, a scan stuck on a hung share", std::chrono::steady_clock::now() - asked);
    const std::string logged = readFile(home.log());
    EXPECT_NE(logged.find("quarnel.scan: A scan worker did not end within 500 ms"), std::string::npos) << logged;
    EXPECT_NE(logged.find("ending without running the static destructors"), std::string::npos) << logged;

    // What was saved stays whole.
    EXPECT_EQ(readFile(home.store().settingsURL()), settingsBefore);
    EXPECT_EQ(readFile(lastScan), lastScanBefore);
    EXPECT_EQ(readFile(log), logBefore);
}

namespace
{

// Keys to the main window, as typed there.
CommandResult typeIntoMainWindow(const std::vector<std::string> &keys)
{
    std::vector<std::string> command = {
        "xdotool", "search", "--onlyvisible", "--name", "^Quarnel$", "windowfocus", "--sync", "key", "--delay", "20"};
    command.insert(command.end(), keys.begin(), keys.end());
    return run(command);
}

// A click into the project table of the main window (the middle of the window, left of the inspector), which
// gives the table the keyboard.
CommandResult clickIntoProjectTable()
{
    const CommandResult found = run({"xdotool", "search", "--onlyvisible", "--name", "^Quarnel$"});
    const std::string window = found.output.substr(0, found.output.find('\n'));
    const CommandResult geometry = run({"xdotool", "getwindowgeometry", "--shell", window});
    int width = 0;
    int height = 0;
    std::istringstream lines(geometry.output);
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("WIDTH=", 0) == 0)
            width = std::atoi(line.c_str() + 6);
        if (line.rfind("HEIGHT=", 0) == 0)
            height = std::atoi(line.c_str() + 7);
    }
    if (found.exitCode != 0 || width == 0 || height == 0)
        return CommandResult{1, found.output + geometry.output};
    return run({"xdotool",
        "windowfocus",
        "--sync",
        window,
        "mousemove",
        "--window",
        window,
        std::to_string(width * 45 / 100),
        std::to_string(height * 30 / 100),
        "click",
        "1"});
}

std::string twoDigits(int number)
{
    return (number < 10 ? "0" : "") + std::to_string(number);
}

} // namespace

TEST(QuarnelEndToEnd, SigtermWhileALaterItemHangsOnAShareLeavesEveryMovedItemLogged)
{
    ASSERT_FALSE(quarnelBinary.empty());
    if (::access("/usr/bin/xdotool", X_OK) != 0)
        GTEST_SKIP() << "xdotool is not installed";
    QUARNEL_RUN_IN_PRIVATE_MOUNT_NAMESPACE(300);
    EndToEndHome home;
    // 60 projects of one size, listed by name; the 21st holds a share inside its node_modules, empty and answering
    // while the scan runs.
    const std::string projects = home.dev() + "/many";
    for (int i = 0; i < 60; ++i) {
        const std::string path = projects + "/p" + twoDigits(i);
        writeFile(path + "/package.json", "{}\n");
        makeDirs(path + "/node_modules/.bin");
        writeFileOfSize(path + "/node_modules/left-pad/index.js", 4000);
    }
    const std::string share = projects + "/p20/node_modules/share";
    makeDirs(share);
    AppSettings settings;
    settings.scanRoots = {ScanRoot{projects, std::nullopt}};
    home.store().save(settings);

    Process quarnel(quarnelBinary, home.environment(), home.log());
    ASSERT_TRUE(waitForMainWindow(60s)) << readFile(home.log());
    const std::string lastScan = home.store().directory + "/last-scan.json";
    const auto scanned = std::chrono::steady_clock::now() + 60s;
    while (!std::filesystem::exists(lastScan) && std::chrono::steady_clock::now() < scanned)
        std::this_thread::sleep_for(100ms);
    ASSERT_TRUE(std::filesystem::exists(lastScan)) << readFile(home.log());
    std::this_thread::sleep_for(500ms);
    // The share stops answering once the scan is done.
    QUARNEL_HUNG_MOUNT(hung, share);

    // Every row checked with Space, then Delete and Return on the sheet's Move to Trash.
    const CommandResult clicked = clickIntoProjectTable();
    ASSERT_EQ(clicked.exitCode, 0) << clicked.output;
    std::vector<std::string> keys = {"Home"};
    for (int i = 0; i < 60; ++i) {
        keys.push_back("space");
        keys.push_back("Down");
    }
    keys.push_back("Delete");
    const CommandResult typed = typeIntoMainWindow(keys);
    ASSERT_EQ(typed.exitCode, 0) << typed.output;
    std::this_thread::sleep_for(1s);
    const CommandResult confirmed = run({"xdotool", "key", "Return"});
    ASSERT_EQ(confirmed.exitCode, 0) << confirmed.output;

    const std::string trashFiles = home.home() + "/.local/share/Trash/files";
    const std::string trashInfo = home.home() + "/.local/share/Trash/info";
    const auto moving = std::chrono::steady_clock::now() + 30s;
    while ((!std::filesystem::exists(trashFiles) || entryNames(trashFiles).size() < 10)
        && std::chrono::steady_clock::now() < moving)
        std::this_thread::sleep_for(20ms);
    ASSERT_GE(entryNames(trashFiles).size(), 10u) << readFile(home.log());

    const auto asked = std::chrono::steady_clock::now();
    quarnel.signal(SIGTERM);
    EXPECT_EQ(quarnel.waitForExit(3s), std::optional<int>(0)) << readFile(home.log());
    report("SIGTERM to exit, a cleanup stuck on a hung share", std::chrono::steady_clock::now() - asked);

    // No start since: each line is there because the cleanup wrote it, not because a journal was settled.
    std::set<std::string> logged;
    for (const CleanupLogEntry &entry : CleanupLog{home.store().logURL()}.read().entries)
        logged.insert(entry.trashPath.value_or(""));
    const std::vector<std::string> moved = entryNames(trashFiles);
    std::printf("[ measured ] items in the Trash at the quit: %zu of 60\n", moved.size());
    for (const std::string &name : moved)
        EXPECT_TRUE(logged.contains(trashFiles + "/" + name)) << name << " is in the Trash without its line";
    EXPECT_EQ(logged.size(), moved.size());
    for (const std::string &name : entryNames(trashInfo)) {
        const std::string item = name.substr(0, name.size() - std::strlen(".trashinfo"));
        EXPECT_TRUE(std::filesystem::exists(std::filesystem::symlink_status(trashFiles + "/" + item)))
            << name << " describes nothing in the Trash";
    }
    EXPECT_EQ(entryNames(trashInfo).size(), moved.size());
    EXPECT_TRUE(FileStat::lstat(projects + "/p20/node_modules")) << "the item on the hung share moved";
}

int main(int argc, char **argv)
{
    testing::InitGoogleTest(&argc, argv);
    if (argc > 1)
        quarnelBinary = argv[1];
    return RUN_ALL_TESTS();
}
