// The application's own windows driven in-process, as a user would, on a virtual display (ctest runs it under
// xvfb-run) with a temporary home folder that holds real projects: the first run from the onboarding to a finished
// scan. Each step is a method of `FlowSession`, so later steps (cleaning, the result, the Trash, the History window)
// follow the same pattern on the same session.

#include "app/model/AppModel.h"
#include "app/model/Version.h"
#include "app/shell/ContentView.h"
#include "app/shell/FolderPicker.h"
#include "app/shell/FolderRow.h"
#include "app/shell/MenuCommands.h"
#include "app/shell/OnboardingView.h"
#include "app/shell/QuarnelApp.h"
#include "app/ui/WindowRouter.h"
#include "core/store/SettingsStore.h"
#include "tests/support/TestSupport.h"

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QPushButton>
#include <QTest>

#include <cstdlib>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <vector>

using namespace quarnel;
using namespace quarnel::test;

namespace
{

// The temporary home of the whole run: set before the QApplication exists, as a user's environment is.
std::unique_ptr<TempDir> runFolder;

std::string home()
{
    return runFolder->path() + "/home";
}

std::string projects()
{
    return home() + "/Projects";
}

// Runs the event loop until `done` holds or `milliseconds` pass; whether it held.
bool waitUntil(const std::function<bool()> &done, int milliseconds)
{
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > milliseconds)
            return false;
        QTest::qWait(20);
    }
    return true;
}

const Project *projectNamed(const std::vector<Project> &list, const std::string &name)
{
    for (const Project &project : list) {
        if (project.path == projects() + "/" + name)
            return &project;
    }
    return nullptr;
}

// ~/Projects with an npm project (node_modules, one file of it committed to Git), a Rust project (target) and a
// Python project (.venv).
void makeProjects()
{
    const std::string web = projects() + "/web";
    writeFile(web + "/package.json", "{\"name\": \"web\"}\n");
    writeFile(web + "/index.js", "console.log('hi')\n");
    writeFile(web + "/node_modules/left-pad/package.json", "{\"name\": \"left-pad\"}\n");
    writeFileOfSize(web + "/node_modules/left-pad/index.js", 40000);
    writeFile(web + "/node_modules/patched/fix.js", "module.exports = 1;\n");
    git(web, {"init", "-q"});
    git(web, {"add", "package.json", "index.js"});
    git(web, {"add", "-f", "node_modules/patched/fix.js"});
    git(web, {"-c", "user.name=Test", "-c", "user.email=test@example.com", "commit", "-q", "-m", "first"});

    const std::string engine = projects() + "/engine";
    writeFile(engine + "/Cargo.toml", "[package]\nname = \"engine\"\n");
    writeFile(engine + "/src/main.rs", "fn main() {}\n");
    writeFile(engine + "/target/CACHEDIR.TAG", "Signature: 8a477f597d28d172789f06886806bc55\n");
    writeFileOfSize(engine + "/target/debug/engine", 120000);

    const std::string tool = projects() + "/tool";
    writeFile(tool + "/pyproject.toml", "[project]\nname = \"tool\"\n");
    writeFile(tool + "/.venv/pyvenv.cfg", "home = /usr/bin\n");
    writeFileOfSize(tool + "/.venv/lib/site.py", 8000);
}

// One run of the application, as started by a user, driven through its windows.
class FlowSession
{
public:
    FlowSession()
    {
        QuarnelApp::Options options;
        options.testMode = false; // the user's own settings folder, inside the temporary home
        options.singleInstance = false;
        options.handleSignals = false;
        m_app = std::make_unique<QuarnelApp>(options);
    }

    ~FlowSession() { m_app->shutDown(); }

    QuarnelApp &app() { return *m_app; }

    AppModel &model() { return m_app->model(); }

    SettingsStore store() const { return SettingsStore{home() + "/.local/share/Quarnel"}; }

    ContentView *content() const
    {
        QWidget *window = m_app->router().window(WindowID::main);
        return window ? window->findChild<ContentView *>() : nullptr;
    }

    /// Starts the application: its main window is on screen.
    void start()
    {
        ASSERT_TRUE(m_app->start());
        QWidget *window = m_app->router().window(WindowID::main);
        ASSERT_NE(window, nullptr);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
        ASSERT_NE(content(), nullptr);
    }

    /// The onboarding offers ~/Projects, checked; Scan adds it and the main view replaces the onboarding.
    void chooseProjectsInTheOnboarding()
    {
        ASSERT_FALSE(content()->showsMainView());
        auto *onboarding = qobject_cast<OnboardingView *>(content()->innerView());
        ASSERT_NE(onboarding, nullptr);
        FolderPicker *picker = onboarding->folderPicker();
        ASSERT_TRUE(waitUntil(
            [picker] {
                return !picker->rows().empty();
            },
            5000));
        ASSERT_EQ(picker->rows().size(), 1u);
        EXPECT_EQ(picker->rows()[0]->path(), QStringLiteral("~/Projects"));
        EXPECT_TRUE(picker->rows()[0]->isOn());
        EXPECT_EQ(picker->scanButton()->text(), QStringLiteral("Scan 1 Folder"));

        QTest::mouseClick(picker->scanButton(), Qt::LeftButton);
        ASSERT_TRUE(waitUntil(
            [this] {
                return content()->showsMainView();
            },
            5000));
        // The new location is in settings.json at once.
        const SettingsStore::LoadResult stored = store().load();
        ASSERT_EQ(stored.status, SettingsFileStatus::read);
        ASSERT_EQ(stored.settings.scanRoots.size(), 1u);
        EXPECT_EQ(stored.settings.scanRoots[0].path, projects());
    }

    /// The main view starts the first scan when it appears (no scan ran in the last day); the scan finds the three
    /// projects, sizes their artifacts and writes last-scan.json.
    void scanRunsToItsEnd()
    {
        const bool startedByItself = waitUntil(
            [this] {
                return !model().scanState().isIdle() || model().lastScanDate().has_value();
            },
            3000);
        if (!startedByItself) {
            // Until the main view that starts the first scan is part of this build, File ▸ Scan starts it.
            QAction *scan = m_app->commands().scan();
            ASSERT_TRUE(scan->isEnabled());
            scan->trigger();
        }
        ASSERT_TRUE(waitUntil(
            [this] {
                return model().scanState().isIdle() && model().lastScanDate().has_value();
            },
            60000));
        ASSERT_FALSE(model().errorMessage().has_value()) << *model().errorMessage();

        const std::vector<Project> &known = model().knownProjects();
        EXPECT_EQ(known.size(), 3u);
        const Project *web = projectNamed(known, "web");
        const Project *engine = projectNamed(known, "engine");
        const Project *tool = projectNamed(known, "tool");
        ASSERT_NE(web, nullptr);
        ASSERT_NE(engine, nullptr);
        ASSERT_NE(tool, nullptr);
        for (const Project *project : {web, engine, tool}) {
            ASSERT_EQ(project->artifacts.size(), 1u) << project->path;
            ASSERT_TRUE(project->artifacts[0].size.has_value()) << project->path;
            EXPECT_GT(project->artifacts[0].size->reclaimableBytes, 0) << project->path;
        }
        EXPECT_EQ(web->artifacts[0].path, projects() + "/web/node_modules");
        EXPECT_EQ(web->artifacts[0].trackedFiles, std::optional<std::int64_t>(1));
        EXPECT_EQ(engine->artifacts[0].path, projects() + "/engine/target");
        EXPECT_EQ(tool->artifacts[0].path, projects() + "/tool/.venv");

        // last-scan.json holds what the model shows.
        const std::optional<SettingsStore::CachedScan> cached = store().loadCachedScan();
        ASSERT_TRUE(cached.has_value());
        EXPECT_EQ(cached->projects.size(), known.size());
        for (const Project &project : known) {
            const Project *stored = projectNamed(cached->projects, project.path.substr(projects().size() + 1));
            ASSERT_NE(stored, nullptr) << project.path;
            EXPECT_EQ(stored->artifacts, project.artifacts) << project.path;
        }
    }

private:
    std::unique_ptr<QuarnelApp> m_app;
};

} // namespace

TEST(QuarnelFlow, FirstRunFromTheOnboardingToAFinishedScan)
{
    ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "run under xvfb-run";
    if (!haveProgram("git"))
        GTEST_SKIP() << "git is needed for the committed file inside node_modules";
    makeProjects();
    FlowSession session;
    session.start();
    session.chooseProjectsInTheOnboarding();
    session.scanRunsToItsEnd();
    // Next, once the main window's table, the cleanup sheets and the History window are in this build: check the
    // Node and Rust projects, clean, confirm past the committed-file warning, read the moved bytes in the result,
    // find the items in the Trash with their info files, put one back, and compare the History window with
    // cleanup-log.jsonl.
}

int main(int argc, char **argv)
{
    testing::InitGoogleTest(&argc, argv);
    runFolder = std::make_unique<TempDir>();
    for (const char *folder : {"/home/.local/share", "/home/.config", "/home/.cache", "/home/tmp", "/home/run"})
        makeDirs(runFolder->path() + folder);
    ::chmod((home() + "/run").c_str(), 0700);
    ::setenv("HOME", home().c_str(), 1);
    ::setenv("XDG_DATA_HOME", (home() + "/.local/share").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (home() + "/.config").c_str(), 1);
    ::setenv("XDG_CACHE_HOME", (home() + "/.cache").c_str(), 1);
    ::setenv("XDG_RUNTIME_DIR", (home() + "/run").c_str(), 1);
    ::setenv("TMPDIR", (home() + "/tmp").c_str(), 1);
    ::setenv("QUARNEL_REDUCE_MOTION", "1", 1);
    ::unsetenv("XCTestConfigurationFilePath");

    QApplication application(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("Quarnel"));
    QApplication::setApplicationName(QStringLiteral("Quarnel"));
    QApplication::setApplicationVersion(QString::fromUtf8(appVersion));
    QuarnelApp::useEnglishWhenLocaleIsC();
    const int status = RUN_ALL_TESTS();
    runFolder.reset();
    return status;
}
