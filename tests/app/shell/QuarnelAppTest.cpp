#include "app/shell/QuarnelApp.h"

#include "app/history/HistoryView.h"
#include "app/model/AppModel.h"
#include "app/model/BrowseModel.h"
#include "app/model/CleanupModel.h"
#include "app/model/HistoryModel.h"
#include "app/model/LocationsModel.h"
#include "app/model/ScansModel.h"
#include "app/settings/SettingsPane.h"
#include "app/settings/SettingsView.h"
#include "app/shell/ContentView.h"
#include "app/shell/MenuCommands.h"
#include "app/shell/SingleInstance.h"
#include "app/shell/StandInUpdater.h"
#include "app/ui/ToggleSwitch.h"
#include "app/ui/Updater.h"
#include "app/ui/WindowRouter.h"
#include "core/base/FileStat.h"
#include "core/store/CleanupLog.h"
#include "tests/app/model/RecordingWorkspace.h"
#include "tests/app/shell/ShellTestSupport.h"

#include <QApplication>
#include <QLineEdit>
#include <QLocale>
#include <QMenuBar>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QSettings>
#include <QTest>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <functional>
#include <future>
#include <gtest/gtest.h>
#include <memory>
#include <system_error>
#include <thread>
#include <unistd.h>

using namespace quarnel;
using namespace quarnel::test;
using namespace std::chrono_literals;

namespace
{

// An update backend that only counts.
class CountingBackend final : public UpdaterBackend
{
public:
    explicit CountingBackend(int *starts)
        : m_starts(starts)
    {
    }

    bool canCheckForUpdates() const override { return true; }

    bool automaticallyChecksForUpdates() const override { return false; }

    void setAutomaticallyChecksForUpdates(bool) override { }

    bool automaticallyDownloadsUpdates() const override { return false; }

    void setAutomaticallyDownloadsUpdates(bool) override { }

    void start() override { ++*m_starts; }

    void checkForUpdates() override { }

private:
    int *m_starts;
};

// The application on a temporary home, with a recording desktop and a counting update backend.
class AppFixture
{
public:
    QuarnelApp::Options options(bool testMode)
    {
        QuarnelApp::Options options;
        options.testMode = testMode;
        options.modelServices.workspace = &workspace;
        options.makeUpdaterBackend = [this](Workspace &) {
            return std::make_unique<CountingBackend>(&updaterStarts);
        };
        return options;
    }

    /// The user's settings folder (not the test mode's).
    std::string storeFolder() const { return home.dataHome() + "/Quarnel"; }

    /// settings.json with `home.dev()/code` as the location, and the folder itself.
    void storeSettingsWithLocation() const
    {
        makeDirs(home.dev() + "/code");
        AppSettings settings;
        settings.scanRoots = {ScanRoot{home.dev() + "/code", std::nullopt}};
        SettingsStore{storeFolder()}.save(settings);
    }

    TestHome home;
    TempDir temporary;
    ScopedEnv tmpdir{"TMPDIR", temporary.path()};
    RecordingWorkspace workspace;
    int updaterStarts = 0;
};

// Ends a test's event loop that did not end by itself, while the timer lives: one left running would end a later
// test's loop.
[[nodiscard]] std::unique_ptr<QTimer> exitLoopAfter(std::chrono::milliseconds timeout)
{
    auto timer = std::make_unique<QTimer>();
    timer->setSingleShot(true);
    QObject::connect(timer.get(), &QTimer::timeout, qApp, [] {
        QCoreApplication::exit(99);
    });
    timer->start(timeout);
    return timer;
}

} // namespace

TEST(QuarnelApp, BuildsTheModelAndTheUpdaterOnceOnFirstUse)
{
    AppFixture f;
    QuarnelApp app(f.options(false));
    EXPECT_FALSE(std::filesystem::exists(f.storeFolder())); // nothing built yet
    AppModel &model = app.model();
    EXPECT_EQ(&app.model(), &model);
    EXPECT_EQ(model.store().directory, f.storeFolder());
    EXPECT_TRUE(std::filesystem::exists(f.storeFolder() + "/settings.json"));
    Updater &updater = app.updater();
    EXPECT_EQ(&app.updater(), &updater);
    EXPECT_EQ(f.updaterStarts, 1);
}

TEST(QuarnelApp, StartsTheUpdaterAndShowsTheContentViewInTheMainWindow)
{
    AppFixture f;
    f.storeSettingsWithLocation();
    QuarnelApp app(f.options(false));
    ASSERT_TRUE(app.start());
    QWidget *main = app.router().window(WindowID::main);
    ASSERT_NE(main, nullptr);
    EXPECT_TRUE(main->isVisible());
    EXPECT_EQ(main->windowTitle(), QStringLiteral("Quarnel"));
    auto *content = main->findChild<ContentView *>();
    ASSERT_NE(content, nullptr);
    EXPECT_TRUE(content->showsMainView());
    EXPECT_EQ(content->font().pixelSize(), 14); // the body font at the content's root
    EXPECT_NE(main->findChild<QMenuBar *>(), nullptr);
    EXPECT_EQ(f.updaterStarts, 1);
    EXPECT_NE(app.singleInstance(), nullptr);
    // Every command travels with the window, for shortcuts while it is active.
    EXPECT_TRUE(main->actions().contains(app.commands().history()));
    app.shutDown();
    EXPECT_EQ(app.router().window(WindowID::main), nullptr);
}

TEST(QuarnelApp, CtrlYOpensTheCleanupHistoryFromEveryWindow)
{
    AppFixture f;
    f.storeSettingsWithLocation();
    QuarnelApp app(f.options(false));
    ASSERT_TRUE(app.start());
    EXPECT_TRUE(app.commands().history()->isEnabled());
    QWidget *main = app.router().window(WindowID::main);
    ASSERT_TRUE(QTest::qWaitForWindowActive(main));
    QTest::keyClick(main, Qt::Key_Y, Qt::ControlModifier);
    QWidget *history = app.router().window(WindowID::history);
    ASSERT_NE(history, nullptr);
    auto *view = qobject_cast<HistoryView *>(history);
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(history->windowTitle(), QStringLiteral("Cleanup History"));
    EXPECT_EQ(history->font().pixelSize(), 14);
    // From the History window's own search field it stays the one window.
    ASSERT_TRUE(QTest::qWaitForWindowActive(history));
    QTest::keyClick(history->findChild<QLineEdit *>(QStringLiteral("historySearch")), Qt::Key_Y, Qt::ControlModifier);
    EXPECT_EQ(app.router().window(WindowID::history), history);
    app.shutDown();
}

TEST(QuarnelApp, TestModeUsesAFreshPreviewFolderAnEmptyMainWindowAndAnUnstartedUpdater)
{
    AppFixture f;
    f.storeSettingsWithLocation();
    std::string firstFolder;
    {
        QuarnelApp app(f.options(true));
        ASSERT_TRUE(app.start());
        firstFolder = app.model().store().directory;
        QWidget *main = app.router().window(WindowID::main);
        ASSERT_NE(main, nullptr);
        EXPECT_EQ(main->findChild<ContentView *>(), nullptr);
        EXPECT_NE(main->findChild<QMenuBar *>(), nullptr); // the commands stay
        EXPECT_EQ(f.updaterStarts, 0);
        EXPECT_EQ(app.singleInstance(), nullptr);
        EXPECT_TRUE(app.model().locations().settings().scanRoots.empty()); // not the user's settings
    }
    const std::string prefix = f.temporary.path() + "/QuarnelPreview-";
    EXPECT_EQ(firstFolder.rfind(prefix, 0), 0u) << firstFolder;
    EXPECT_EQ(firstFolder.size(), prefix.size() + 36);
    EXPECT_TRUE(std::filesystem::is_directory(firstFolder));
    EXPECT_EQ(firstFolder.substr(prefix.size()),
        QString::fromStdString(firstFolder.substr(prefix.size())).toUpper().toStdString());

    QuarnelApp again(f.options(true));
    EXPECT_NE(again.model().store().directory, firstFolder);
}

TEST(QuarnelApp, AStartHandedOverByAnotherBringsTheMainWindowBack)
{
    AppFixture f;
    f.storeSettingsWithLocation();
    QuarnelApp app(f.options(false));
    ASSERT_TRUE(app.start());
    QPointer<QWidget> first = app.router().window(WindowID::main);
    first->close();
    settle();
    ASSERT_TRUE(first.isNull());

    std::future<SingleInstance::Claim> later = std::async(std::launch::async, [] {
        return SingleInstance().claim();
    });
    while (later.wait_for(10ms) != std::future_status::ready)
        QCoreApplication::processEvents();
    EXPECT_EQ(later.get(), SingleInstance::Claim::handedOver);
    settle();
    QWidget *main = app.router().window(WindowID::main);
    ASSERT_NE(main, nullptr);
    EXPECT_TRUE(main->isVisible());
}

TEST(QuarnelApp, AStartThatCannotReachTheRunningInstanceSaysSoAndTouchesNothing)
{
    AppFixture f;
    f.storeSettingsWithLocation();
    const std::string settings = f.storeFolder() + "/settings.json";
    const std::string settingsBefore = readFile(settings);
    const std::optional<FileID> settingsID = idOf(settings);
    // The running instance belongs to another session: its socket is in a folder this start does not look in.
    TempDir runningSession;
    TempDir thisSession;
    ScopedEnv runtime("XDG_RUNTIME_DIR", thisSession.path());
    SingleInstance running(QString::fromStdString(f.storeFolder()), QString::fromStdString(runningSession.path()));
    ASSERT_EQ(running.claim(), SingleInstance::Claim::primary);

    QuarnelApp app(f.options(false));
    EXPECT_FALSE(app.start());
    EXPECT_EQ(app.exitCode(), 1);
    EXPECT_EQ(app.singleInstance(), nullptr);
    EXPECT_EQ(app.router().window(WindowID::main), nullptr);
    auto *alert = qobject_cast<QMessageBox *>(app.alreadyRunningAlert());
    ASSERT_NE(alert, nullptr);
    EXPECT_TRUE(alert->isVisible());
    EXPECT_EQ(alert->text(), QStringLiteral("Quarnel is already running for this user"));
    EXPECT_EQ(alert->informativeText(),
        QStringLiteral("Only one Quarnel at a time can use your settings and cleanup history, and the one that is "
                       "running can't be brought to the front from here. Quit it, then open Quarnel again."));
    EXPECT_EQ(f.updaterStarts, 0);
    // Nothing of the data folder was read into a model or written.
    EXPECT_EQ(readFile(settings), settingsBefore);
    EXPECT_EQ(idOf(settings), settingsID);
    EXPECT_EQ(entryNames(f.storeFolder()), (std::vector<std::string>{"instance.lock", "settings.json"}));
    EXPECT_TRUE(entryNames(thisSession.path()).empty());
}

TEST(QuarnelApp, BecomingActiveReloadsTheHistory)
{
    AppFixture f;
    QuarnelApp app(f.options(false));
    ASSERT_TRUE(app.start());
    ASSERT_TRUE(waitForHistory(app.model())); // the first read of the log, on the history's thread
    ASSERT_TRUE(app.model().history().history().empty());
    CleanupLogEntry entry;
    entry.date = Date::now();
    entry.originalPath = f.home.dev() + "/code/web/node_modules";
    entry.ruleID = "node.node_modules";
    CleanupLog{app.model().store().logURL()}.append({entry});
    emit qApp->applicationStateChanged(Qt::ApplicationInactive);
    ASSERT_TRUE(waitForHistory(app.model()));
    EXPECT_TRUE(app.model().history().history().empty());
    emit qApp->applicationStateChanged(Qt::ApplicationActive);
    ASSERT_TRUE(waitForHistory(app.model()));
    EXPECT_EQ(app.model().history().history().size(), 1u);
}

TEST(QuarnelApp, EachQuitSignalEndsTheEventLoopNormally)
{
    for (const int signalNumber : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(signalNumber);
        AppFixture f;
        QuarnelApp app(f.options(false));
        QPointer<AppModel> model(&app.model());
        QTimer::singleShot(50ms, qApp, [signalNumber] {
            ::kill(::getpid(), signalNumber);
        });
        const std::unique_ptr<QTimer> bound = exitLoopAfter(20s);
        EXPECT_EQ(app.exec(), 0);
        EXPECT_TRUE(model.isNull()); // destroyed by the normal path, not left to the process's end
        EXPECT_TRUE(app.router().windows().empty());
    }
}

namespace
{

// Node projects under the fixture's stored location, known from a stored last scan.
std::vector<Project> storeProjects(const AppFixture &f, int count)
{
    const std::string root = f.home.dev() + "/code";
    std::vector<Project> projects;
    for (int i = 0; i < count; ++i) {
        const std::string path = root + "/project-" + std::to_string(i);
        writeFile(path + "/package.json", "{}");
        writeFile(path + "/node_modules/left-pad/package.json", "{}");
        Artifact artifact = makeArtifact(path + "/node_modules", "node.node_modules", 4096);
        artifact.markerDir = path;
        artifact.fileID = FileStat::lstat(artifact.path).value().fileID;
        projects.push_back(makeProject(path, {Ecosystem::node}, {artifact}));
    }
    AppSettings settings;
    settings.scanRoots = {ScanRoot{root, std::nullopt}};
    const SettingsStore store{f.storeFolder()};
    store.save(settings);
    store.saveCachedScan(SettingsStore::CachedScan{Date::now(), projects});
    return projects;
}

} // namespace

TEST(QuarnelApp, SigtermDuringACleanupLetsItFinishAndLogEveryMovedItem)
{
    AppFixture f;
    constexpr int projectCount = 24;
    const std::vector<Project> projects = storeProjects(f, projectCount);

    // The real Trash; the third move sends SIGTERM and lets the moves go on only once the event loop has ended, so
    // the rest of the cleanup runs while the application shuts down.
    std::atomic<bool> loopEnded = false;
    std::atomic<int> movesAfterLoopEnded = 0;

    struct SignallingTrasher final : Trasher {
        std::atomic<bool> *loopEnded;
        std::atomic<int> *movesAfterLoopEnded;
        int moves = 0;
        SystemTrasher system;

        std::optional<std::string> trash(const std::string &path) override
        {
            if (++moves == 3) {
                ::kill(::getpid(), SIGTERM);
                for (int i = 0; i < 2000 && !*loopEnded; ++i)
                    std::this_thread::sleep_for(5ms);
            }
            if (*loopEnded)
                ++*movesAfterLoopEnded;
            return system.trash(path);
        }
    };

    QuarnelApp::Options options = f.options(false);
    options.modelServices.makeTrasher = [&] {
        auto trasher = std::make_unique<SignallingTrasher>();
        trasher->loopEnded = &loopEnded;
        trasher->movesAfterLoopEnded = &movesAfterLoopEnded;
        return trasher;
    };
    QObject::connect(qApp, &QCoreApplication::aboutToQuit, [&loopEnded] {
        loopEnded = true;
    });

    QuarnelApp app(options);
    ASSERT_TRUE(app.start());
    AppModel &model = app.model();
    // The application reads last-scan.json in the background.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return !model.scans().isLoadingLastScan();
        },
        10000));
    ASSERT_EQ(model.locations().knownProjects().size(), size_t{projectCount});
    for (const Project &project : model.locations().knownProjects())
        model.browse().setArtifactSelected(project.artifacts.at(0).path, true);
    model.cleanup().requestCleanupOfSelection();
    ASSERT_TRUE(model.cleanup().pendingCleanup());
    model.cleanup().confirmPendingCleanup();
    ASSERT_TRUE(model.cleanup().isCleaning());
    QPointer<AppModel> watched(&model);

    const std::unique_ptr<QTimer> bound = exitLoopAfter(30s);
    EXPECT_EQ(app.exec(), 0);
    EXPECT_TRUE(loopEnded);
    EXPECT_TRUE(watched.isNull());
    EXPECT_GT(movesAfterLoopEnded, 0); // the signal came during the cleanup, which went on after the loop ended

    // Every item moved, and every move logged.
    const std::vector<CleanupLogEntry> logged = CleanupLog{SettingsStore{f.storeFolder()}.logURL()}.read().entries;
    ASSERT_EQ(logged.size(), size_t{projectCount});
    for (int i = 0; i < projectCount; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(logged[i].originalPath, projects[i].artifacts[0].path);
        ASSERT_TRUE(logged[i].trashPath);
        EXPECT_EQ(FileStat::lstat(*logged[i].trashPath)->fileID, projects[i].artifacts[0].fileID);
        EXPECT_FALSE(FileStat::lstat(projects[i].artifacts[0].path));
    }
    EXPECT_EQ(entryNames(f.home.dataHome() + "/Trash/files").size(), size_t{projectCount});
}

TEST(QuarnelApp, EnglishReplacesTheCLocaleOnly)
{
    const QLocale before;
    QLocale::setDefault(QLocale::c());
    QuarnelApp::useEnglishWhenLocaleIsC();
    EXPECT_EQ(QLocale().name(), QStringLiteral("en_US"));
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    QuarnelApp::useEnglishWhenLocaleIsC();
    EXPECT_EQ(QLocale().name(), QStringLiteral("de_DE"));
    QLocale::setDefault(before);
}

TEST(QuarnelApp, SettingsOpensTheSettingsWindowWhoseCheckNowDrivesTheStandIn)
{
    AppFixture f;
    QuarnelApp::Options options = f.options(true);
    options.makeUpdaterBackend = nullptr; // this platform's stand-in
    QuarnelApp app(options);
    ASSERT_TRUE(app.start());
    storeSettingsPane(SettingsPane::general);
    QAction *settings = app.commands().settings();
    ASSERT_TRUE(settings->isEnabled());
    EXPECT_EQ(settings->shortcut(), QKeySequence(QStringLiteral("Ctrl+,")));
    settings->trigger();
    auto *view = qobject_cast<SettingsView *>(app.router().window(WindowID::settings));
    ASSERT_NE(view, nullptr);
    EXPECT_TRUE(view->isVisible());
    EXPECT_EQ(view->windowTitle(), QStringLiteral("Quarnel Settings"));
    EXPECT_EQ(view->font().pixelSize(), 14);
    EXPECT_TRUE(view->actions().contains(app.commands().history()));

    auto &standIn = static_cast<StandInUpdater &>(app.updater().controller());
    EXPECT_EQ(view->findChild<ToggleSwitch *>(QStringLiteral("automaticChecksSwitch")), nullptr);

    auto *checkNow = view->findChild<QPushButton *>(QStringLiteral("checkNowButton"));
    ASSERT_NE(checkNow, nullptr);
    ASSERT_TRUE(checkNow->isEnabled());
    checkNow->click();
    EXPECT_NE(standIn.checkWindow(), nullptr);
    settle();
    EXPECT_FALSE(checkNow->isEnabled()); // no second check while one is shown
    app.shutDown();
}

namespace
{

// Moves each item by a plain rename into one folder, so that thousands of moves take little time; tells each start.
struct RenamingTrasher final : Trasher {
    std::string folder;
    std::function<void(int)> moved;
    int moves = 0;

    std::optional<std::string> trash(const std::string &path) override
    {
        const std::string target = folder + "/" + std::to_string(moves);
        if (::rename(path.c_str(), target.c_str()) != 0)
            throw std::system_error(errno, std::generic_category(), "rename " + path);
        moved(++moves);
        return target;
    }
};

} // namespace

// Twenty runs, each a test of its own so that they spread over the shards: `GetParam()` is the run.
constexpr int closingRuns = 20;

class ClosingDuringACleanup : public ::testing::TestWithParam<int>
{
};

TEST_P(ClosingDuringACleanup, EndsTheApplicationOnceTheCleanupHasEnded)
{
    // Enough items that the closes spread over the cleanup land on distinct moves; twenty runs of 3,000 each took two
    // minutes apiece on a machine also building and testing the sanitizer builds.
    constexpr int itemCount = 1000;
    constexpr int runs = closingRuns;
    const int run = GetParam();
    AppFixture f;
    const std::vector<Project> projects = storeProjects(f, itemCount);
    const std::string trash = f.temporary.path() + "/moved";
    makeDirs(trash);
    // Most runs close the window at a move spread over the cleanup; the last ones between the cleanup's end and
    // its result sheet, which then opens over a window that is gone.
    const int closeAtMove = run < runs - 4 ? 1 + run * itemCount / (runs - 4) : 0;
    // Shared with the cleanup's worker, which may outlive this test if it is left behind.
    const auto window = std::make_shared<QPointer<QWidget>>();
    QuarnelApp::Options options = f.options(false);
    options.modelServices.makeTrasher = [trash, window, closeAtMove] {
        auto trasher = std::make_unique<RenamingTrasher>();
        trasher->folder = trash;
        trasher->moved = [window, closeAtMove](int moves) {
            if (moves == closeAtMove)
                QMetaObject::invokeMethod(qApp, [window] {
                    if (*window)
                        (*window)->close();
                });
        };
        return trasher;
    };
    QuarnelApp app(options);
    ASSERT_TRUE(app.start());
    AppModel &model = app.model();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return !model.scans().isLoadingLastScan();
        },
        10000));
    ASSERT_EQ(model.locations().knownProjects().size(), projects.size());
    for (const Project &project : model.locations().knownProjects())
        model.browse().setArtifactSelected(project.artifacts.at(0).path, true);
    model.cleanup().requestCleanupOfSelection();
    ASSERT_TRUE(model.cleanup().pendingCleanup());
    *window = app.router().window(WindowID::main);
    ASSERT_NE(*window, nullptr);
    if (closeAtMove == 0) {
        QObject::connect(&model.cleanup(), &CleanupModel::finishedCleanupChanged, *window, [window] {
            (*window)->close();
        });
    }
    model.cleanup().confirmPendingCleanup();
    ASSERT_TRUE(model.cleanup().isCleaning());

    // Far past the cleanup (2 s alone, up to a minute on a machine busy with the sanitizer builds' tests too) and the
    // quit's bound: a loop still running then waits for nothing but the user.
    const std::unique_ptr<QTimer> bound = exitLoopAfter(100s);
    EXPECT_EQ(app.exec(), 0) << "closed at move " << closeAtMove;
    // The cleanup went on to its end, every move logged.
    EXPECT_EQ(entryNames(trash).size(), size_t{itemCount});
    EXPECT_EQ(CleanupLog{SettingsStore{f.storeFolder()}.logURL()}.read().entries.size(), size_t{itemCount});
}

INSTANTIATE_TEST_SUITE_P(QuarnelApp, ClosingDuringACleanup, ::testing::Range(0, closingRuns));
