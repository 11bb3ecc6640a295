// The application's own windows driven in-process, as a user would, on a virtual display (ctest runs it under
// xvfb-run) with a temporary home folder that holds real projects: the first run from the onboarding through the
// first scan, a cleanup of two projects from the table and the cleanup sheets, the Trash, one item put back, and the
// Cleanup History, then the stored files against what the windows showed. Each step is a method of `FlowSession`.

#include "app/cleanup/CleanupConfirmSheet.h"
#include "app/cleanup/CleanupItemList.h"
#include "app/cleanup/CleanupResultSheet.h"
#include "app/history/HistoryTreeModel.h"
#include "app/history/HistoryView.h"
#include "app/main/MainView.h"
#include "app/main/ProjectTableView.h"
#include "app/main/SidebarRow.h"
#include "app/main/SidebarView.h"
#include "app/main/SummaryBar.h"
#include "app/model/AlertModel.h"
#include "app/model/AppModel.h"
#include "app/model/BrowseModel.h"
#include "app/model/CleanupModel.h"
#include "app/model/HistoryModel.h"
#include "app/model/LocationsModel.h"
#include "app/model/QtText.h"
#include "app/model/ScansModel.h"
#include "app/model/Version.h"
#include "app/shell/ContentView.h"
#include "app/shell/FolderPicker.h"
#include "app/shell/FolderRow.h"
#include "app/shell/MenuCommands.h"
#include "app/shell/OnboardingView.h"
#include "app/shell/QuarnelApp.h"
#include "app/ui/SymbolLabel.h"
#include "app/ui/WindowRouter.h"
#include "core/base/ByteFormat.h"
#include "core/base/FileStat.h"
#include "core/store/CleanupLog.h"
#include "core/store/SettingsStore.h"
#include "tests/app/shell/ShellTestSupport.h"
#include "tests/support/TestSupport.h"

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTextDocumentFragment>
#include <QUrl>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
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

    /// The main view starts the first scan by itself when it appears (no scan ran in the last day); the scan finds
    /// the three projects, sizes their artifacts and writes last-scan.json.
    void scanRunsToItsEnd()
    {
        ASSERT_TRUE(waitUntil(
            [this] {
                return !model().scans().scanState().isIdle() || model().scans().lastScanDate().has_value();
            },
            5000))
            << "the main view started no scan";
        ASSERT_TRUE(waitUntil(
            [this] {
                return model().scans().scanState().isIdle() && model().scans().lastScanDate().has_value();
            },
            20000));
        ASSERT_FALSE(model().alert().errorMessage().has_value()) << *model().alert().errorMessage();

        const std::vector<Project> &known = model().locations().knownProjects();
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

        // last-scan.json holds what the model shows, once its writer thread is done.
        AppModelTestAccess::waitForLastScanSave(model());
        const std::optional<SettingsStore::CachedScan> cached = store().loadCachedScan();
        ASSERT_TRUE(cached.has_value());
        EXPECT_EQ(cached->projects.size(), known.size());
        for (const Project &project : known) {
            const Project *stored = projectNamed(cached->projects, project.path.substr(projects().size() + 1));
            ASSERT_NE(stored, nullptr) << project.path;
            EXPECT_EQ(stored->artifacts, project.artifacts) << project.path;
        }
    }

    /// The table lists the three projects with the sizes the scan found; a click on the check boxes of the Node and
    /// Rust projects checks them, and the summary bar offers their cleanup.
    void checkNodeAndRustInTheTable()
    {
        MainView *main = mainView();
        ASSERT_NE(main, nullptr);
        main->flushRefresh();
        ProjectTableView *table = main->table();
        ProjectTableModel *rows = table->tableModel();
        ASSERT_EQ(rows->rowCount(), 3);
        for (int row = 0; row < rows->rowCount(); ++row) {
            const std::string path =
                rows->data(rows->index(row, 0), ProjectTableModel::pathRole).toString().toStdString();
            const Project *project =
                projectNamed(model().locations().knownProjects(), path.substr(projects().size() + 1));
            ASSERT_NE(project, nullptr) << path;
            EXPECT_EQ(rows->data(rows->index(row, ProjectTableModel::reclaimableColumn)).toString(),
                qString(ByteFormat::string(project->artifacts[0].size->reclaimableBytes)))
                << path;
            m_tableRows.push_back(path);
        }

        for (const char *name : {"web", "engine"}) {
            const int row = rows->rowOf(projects() + "/" + name);
            ASSERT_GE(row, 0) << name;
            const QRect box = table->visualRect(rows->index(row, ProjectTableModel::checkColumn));
            ASSERT_TRUE(table->viewport()->rect().contains(box.center())) << name;
            QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, box.center());
            main->flushRefresh();
            EXPECT_EQ(
                rows->data(rows->index(rows->rowOf(projects() + "/" + name), 0), ProjectTableModel::checkRole).toInt(),
                static_cast<int>(BrowseModel::CheckState::all))
                << name;
        }
        const Project *tool = projectNamed(model().locations().knownProjects(), "tool");
        ASSERT_NE(tool, nullptr);
        EXPECT_EQ(model().browse().checkState(*tool), BrowseModel::CheckState::none);

        // With something checked, the inspector sums up the selection.
        EXPECT_EQ(main->inspectorContent(), MainView::InspectorContent::overviewSelection);

        const CleanupPlan plan = model().browse().planForSelection();
        ASSERT_EQ(plan.items.size(), 2u);
        SummaryBar *summary = main->summaryBar();
        summary->flushRefresh();
        EXPECT_EQ(summary->selectionLabel()->text(),
            QStringLiteral("2 selected · ") + qString(ByteFormat::string(plan.totalBytes())));
        EXPECT_TRUE(summary->cleanupButton()->isEnabled());
        EXPECT_EQ(summary->cleanupButton()->text(), QStringLiteral("Move Selected Items to Trash…"));
    }

    /// The summary bar's button asks for the cleanup: the confirmation lists both items and warns about the file
    /// committed to Git; "Move to Trash" runs it, and the result shows the bytes moved, which are what `du` counted
    /// of the two folders before.
    void cleanThroughTheSheets()
    {
        m_movedBefore = {{projects() + "/web/node_modules", duBytes(projects() + "/web/node_modules")},
            {projects() + "/engine/target", duBytes(projects() + "/engine/target")}};
        std::int64_t duTotal = 0;
        for (const auto &[path, bytes] : m_movedBefore) {
            ASSERT_GT(bytes, 0) << path;
            duTotal += bytes;
        }

        QTest::mouseClick(mainView()->summaryBar()->cleanupButton(), Qt::LeftButton);
        ASSERT_TRUE(waitUntil(
            [this] {
                return content()->confirmSheet() && content()->confirmSheet()->isVisible();
            },
            5000));
        auto *confirm = qobject_cast<CleanupConfirmSheet *>(content()->confirmSheet());
        ASSERT_NE(confirm, nullptr);
        EXPECT_FALSE(confirm->pending().dryRun);
        ASSERT_EQ(confirm->pending().plan.items.size(), 2u);
        auto *tracked = confirm->findChild<SymbolLabel *>(QStringLiteral("trackedFilesWarning"));
        ASSERT_NE(tracked, nullptr) << "no warning about the file committed to Git";
        EXPECT_TRUE(tracked->isVisible());
        EXPECT_EQ(QTextDocumentFragment::fromHtml(tracked->label()->text()).toPlainText(),
            QStringLiteral("1 item(s) contain files committed to Git. They'll show up as deleted in git status until "
                           "regenerated."));
        // The list shows both folders, the Git tag on node_modules only.
        auto *list = confirm->findChild<CleanupItemList *>(QStringLiteral("itemList"));
        ASSERT_NE(list, nullptr);
        std::map<QString, bool> listed;
        for (int row = 0; row < list->count(); ++row)
            listed[list->row(row).path] = list->row(row).tracked;
        const QString shownProjects = QStringLiteral("~/Projects/");
        EXPECT_EQ(listed,
            (std::map<QString, bool>{
                {shownProjects + QStringLiteral("engine/target"), false},
                {shownProjects + QStringLiteral("web/node_modules"), true},
            }));
        auto *total = confirm->findChild<QLabel *>(QStringLiteral("total"));
        ASSERT_NE(total, nullptr);
        EXPECT_TRUE(total->text().contains(qString(ByteFormat::string(confirm->pending().plan.totalBytes()))))
            << total->text().toStdString();

        auto *moveButton = confirm->findChild<QPushButton *>(QStringLiteral("confirmButton"));
        ASSERT_NE(moveButton, nullptr);
        EXPECT_EQ(moveButton->text(), QStringLiteral("Move to Trash"));
        ASSERT_TRUE(moveButton->isEnabled());
        QTest::mouseClick(moveButton, Qt::LeftButton);
        ASSERT_TRUE(waitUntil(
            [this] {
                return content()->resultSheet() && content()->resultSheet()->isVisible();
            },
            10000));
        auto *result = qobject_cast<CleanupResultSheet *>(content()->resultSheet());
        ASSERT_NE(result, nullptr);
        const CleanupReport &report = result->finished().report;
        EXPECT_FALSE(report.dryRun);
        EXPECT_EQ(report.succeeded().size(), 2u);
        EXPECT_TRUE(report.problems().empty());
        EXPECT_EQ(report.reclaimedBytes(), duTotal);
        auto *moved = result->findChild<QLabel *>(QStringLiteral("movedBytes"));
        ASSERT_NE(moved, nullptr);
        EXPECT_EQ(moved->text(), qString(ByteFormat::string(duTotal)));
        m_shownMovedBytes = moved->text();
        auto *summary = result->findChild<QLabel *>(QStringLiteral("summary"));
        ASSERT_NE(summary, nullptr);
        EXPECT_EQ(summary->text(), QStringLiteral("2 item(s) moved."));
        for (const auto &[path, bytes] : m_movedBefore)
            EXPECT_FALSE(FileStat::lstat(path)) << path << " is still in its project";

        // Behind the sheet the main window lists what is left to clean and what waits in the Trash.
        MainView *main = mainView();
        main->flushRefresh();
        main->summaryBar()->flushRefresh();
        ProjectTableModel *rows = main->table()->tableModel();
        ASSERT_EQ(rows->rowCount(), 1);
        EXPECT_EQ(
            rows->data(rows->index(0, 0), ProjectTableModel::pathRole).toString().toStdString(), projects() + "/tool");
        auto *trashLabel = main->summaryBar()->findChild<QLabel *>(QStringLiteral("trashLabel"));
        ASSERT_NE(trashLabel, nullptr);
        EXPECT_TRUE(trashLabel->isVisible());
        EXPECT_EQ(
            trashLabel->text(), QStringLiteral(" · ") + m_shownMovedBytes + QStringLiteral(" waiting in the Trash"));
    }

    /// Each moved folder is in the Trash's files folder, whole, with an info file that names where it was.
    void trashHoldsTheItems()
    {
        const std::string trash = home() + "/.local/share/Trash";
        for (const auto &[path, bytes] : m_movedBefore) {
            const std::string name = path.substr(path.rfind('/') + 1);
            const std::string inTrash = trash + "/files/" + name;
            EXPECT_EQ(duBytes(inTrash), bytes) << inTrash;
            const std::string info = readFile(trash + "/info/" + name + ".trashinfo");
            EXPECT_EQ(info.rfind("[Trash Info]\n", 0), 0u) << info;
            const std::size_t start = info.find("\nPath=");
            ASSERT_NE(start, std::string::npos) << info;
            const std::size_t end = info.find('\n', start + 1);
            const std::string encoded = info.substr(start + 6, end - start - 6);
            EXPECT_EQ(QUrl::fromPercentEncoding(QByteArray::fromStdString(encoded)).toStdString(), path);
            EXPECT_NE(info.find("\nDeletionDate="), std::string::npos) << info;
        }
        EXPECT_TRUE(FileStat::lstat(trash + "/files/node_modules/patched/fix.js"));
        EXPECT_TRUE(FileStat::lstat(trash + "/files/target/debug/engine"));
    }

    /// What a file manager's Put Back does, done by hand for the Rust build folder: moved to where it was, its info
    /// file gone. The project has it back, whole.
    void putTheRustFolderBack()
    {
        const std::string trash = home() + "/.local/share/Trash";
        const std::string original = projects() + "/engine/target";
        ASSERT_EQ(::rename((trash + "/files/target").c_str(), original.c_str()), 0) << std::strerror(errno);
        ASSERT_EQ(::unlink((trash + "/info/target.trashinfo").c_str()), 0) << std::strerror(errno);
        EXPECT_EQ(duBytes(original), m_movedBefore.at(original));
        EXPECT_EQ(readFile(original + "/CACHEDIR.TAG"), "Signature: 8a477f597d28d172789f06886806bc55\n");
    }

    /// The result sheet's "Cleanup History…" closes the sheet and opens the History window: it lists both items of
    /// the cleanup with their sizes, the one put back as "Not in Trash" and the other as "In Trash".
    void historyListsTheItems()
    {
        auto *result = qobject_cast<CleanupResultSheet *>(content()->resultSheet());
        ASSERT_NE(result, nullptr);
        auto *historyButton = result->findChild<QPushButton *>(QStringLiteral("historyButton"));
        ASSERT_NE(historyButton, nullptr);
        ASSERT_TRUE(historyButton->isEnabled());
        QTest::mouseClick(historyButton, Qt::LeftButton);
        QWidget *window = nullptr;
        ASSERT_TRUE(waitUntil(
            [this, &window] {
                window = m_app->router().window(WindowID::history);
                return window && window->isVisible();
            },
            5000));
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
        auto *history = qobject_cast<HistoryView *>(window);
        if (!history)
            history = window->findChild<HistoryView *>();
        ASSERT_NE(history, nullptr);

        const std::map<std::string, QString> expected = {{projects() + "/web/node_modules", QStringLiteral("In Trash")},
            {projects() + "/engine/target", QStringLiteral("Not in Trash")}};
        std::map<std::string, QString> shown;
        const bool settled = waitUntil(
            [&] {
                history->refreshNow();
                shown = shownStatuses(*history->treeModel());
                return shown == expected;
            },
            5000);
        EXPECT_TRUE(settled);
        EXPECT_EQ(shown, expected);
        m_historyRows = historyItemRows(*history);
        auto *reclaimed = history->findChild<QLabel *>(QStringLiteral("reclaimedValue"));
        ASSERT_NE(reclaimed, nullptr);
        EXPECT_EQ(reclaimed->text(), m_shownMovedBytes);
        // Only node_modules is still in the Trash, here and in the main window's summary bar.
        const QString stillInTrash = qString(ByteFormat::string(m_movedBefore.at(projects() + "/web/node_modules")));
        auto *trashValue = history->findChild<QLabel *>(QStringLiteral("stillInTrashValue"));
        ASSERT_NE(trashValue, nullptr);
        EXPECT_EQ(trashValue->text(), stillInTrash);
        SummaryBar *summary = mainView()->summaryBar();
        summary->flushRefresh();
        auto *trashLabel = summary->findChild<QLabel *>(QStringLiteral("trashLabel"));
        ASSERT_NE(trashLabel, nullptr);
        EXPECT_EQ(trashLabel->text(), QStringLiteral(" · ") + stillInTrash + QStringLiteral(" waiting in the Trash"));

        // The sheet made way for the History window.
        EXPECT_TRUE(waitUntil(
            [this] {
                return !content()->resultSheet();
            },
            5000));
        EXPECT_FALSE(model().cleanup().finishedCleanup().has_value());
        EXPECT_TRUE(window->isVisible());
    }

    /// Escape closes the History window; Ctrl+Y in the main window brings it back with the same items.
    void ctrlYOpensTheHistoryAgain()
    {
        QWidget *history = m_app->router().window(WindowID::history);
        ASSERT_NE(history, nullptr);
        QWidget *focused = history->focusWidget() ? history->focusWidget() : history;
        QTest::keyClick(focused, Qt::Key_Escape);
        ASSERT_TRUE(waitUntil(
            [this] {
                QWidget *window = m_app->router().window(WindowID::history);
                return !window || !window->isVisible();
            },
            5000));

        QWidget *main = m_app->router().window(WindowID::main);
        main->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(main));
        QWidget *target = QApplication::focusWidget() ? QApplication::focusWidget() : main;
        QTest::keyClick(target, Qt::Key_Y, Qt::ControlModifier);
        QWidget *window = nullptr;
        ASSERT_TRUE(waitUntil(
            [this, &window] {
                window = m_app->router().window(WindowID::history);
                return window && window->isVisible();
            },
            5000))
            << "Ctrl+Y opened no History window";
        auto *view = qobject_cast<HistoryView *>(window);
        if (!view)
            view = window->findChild<HistoryView *>();
        ASSERT_NE(view, nullptr);
        view->refreshNow();
        EXPECT_EQ(historyItemRows(*view), m_historyRows);
    }

    /// The History window's Put Back returns node_modules: without a scan, the main window's table shows web with
    /// its size again, the summary counts it, and it can be checked for the next cleanup at once.
    void putTheNodeFolderBackFromTheHistory()
    {
        const std::string modules = projects() + "/web/node_modules";
        auto *history = qobject_cast<HistoryView *>(m_app->router().window(WindowID::history));
        if (!history)
            history = m_app->router().window(WindowID::history)->findChild<HistoryView *>();
        ASSERT_NE(history, nullptr);
        std::string id;
        for (const CleanupRecord &record : model().history().history()) {
            if (record.entry.originalPath == modules)
                id = record.id;
        }
        ASSERT_FALSE(id.empty());
        history->setSelection({id});
        auto *putBack = history->findChild<QPushButton *>(QStringLiteral("putBack"));
        ASSERT_NE(putBack, nullptr);
        ASSERT_TRUE(waitUntil(
            [putBack] {
                return putBack->isEnabled();
            },
            5000));
        QTest::mouseClick(putBack, Qt::LeftButton);
        ASSERT_TRUE(waitUntil(
            [this] {
                return !model().history().isPuttingBack() && !AppModelTestAccess::isMeasuringPutBack(model());
            },
            20000));
        EXPECT_EQ(model().scans().scanState(), ScanState::idle()) << "no scan was needed";

        MainView *main = mainView();
        main->flushRefresh();
        ProjectTableModel *rows = main->table()->tableModel();
        const int row = rows->rowOf(projects() + "/web");
        ASSERT_GE(row, 0);
        const Project *web = projectNamed(model().locations().knownProjects(), "web");
        ASSERT_NE(web, nullptr);
        ASSERT_EQ(web->artifacts.size(), 1u);
        ASSERT_TRUE(web->artifacts[0].size);
        EXPECT_EQ(web->artifacts[0].size->reclaimableBytes, m_movedBefore.at(modules));
        EXPECT_EQ(rows->data(rows->index(row, ProjectTableModel::reclaimableColumn)).toString(),
            qString(ByteFormat::string(m_movedBefore.at(modules))));

        const QRect box = main->table()->visualRect(rows->index(row, ProjectTableModel::checkColumn));
        QTest::mouseClick(main->table()->viewport(), Qt::LeftButton, {}, box.center());
        main->flushRefresh();
        EXPECT_EQ(model().browse().planForSelection().items.size(), 1u);
        SummaryBar *summary = main->summaryBar();
        summary->flushRefresh();
        EXPECT_EQ(summary->selectionLabel()->text(),
            QStringLiteral("1 selected · ") + qString(ByteFormat::string(m_movedBefore.at(modules))));
        EXPECT_TRUE(summary->cleanupButton()->isEnabled());
    }

    /// settings.json, last-scan.json and cleanup-log.jsonl on disk say what the windows showed: the location chosen
    /// in the onboarding, the projects of the table with what is left of them, and the two moves of the History.
    void filesAgreeWithTheWindows()
    {
        const SettingsStore::LoadResult stored = store().load();
        ASSERT_EQ(stored.status, SettingsFileStatus::read);
        ASSERT_EQ(stored.settings.scanRoots.size(), 1u);
        EXPECT_EQ(stored.settings.scanRoots[0].path, projects());
        EXPECT_FALSE(stored.settings.dryRun);
        auto *location = mainView()->sidebar()->findChild<SidebarRow *>(QStringLiteral("locationRow-0"));
        ASSERT_NE(location, nullptr);
        EXPECT_EQ(location->title(), QStringLiteral("Projects"));

        // The table listed these projects; engine holds its target again (it went back by hand, and History saw it
        // back), web holds node_modules again (Quarnel put it back), each measured again. The list after Put Back is
        // written on the writer's thread: read once it is done.
        AppModelTestAccess::waitForLastScanSave(model());
        const std::optional<SettingsStore::CachedScan> cached = store().loadCachedScan();
        ASSERT_TRUE(cached.has_value());
        std::vector<std::string> cachedPaths;
        for (const Project &project : cached->projects)
            cachedPaths.push_back(project.path);
        std::ranges::sort(cachedPaths);
        std::vector<std::string> tablePaths = m_tableRows;
        std::ranges::sort(tablePaths);
        EXPECT_EQ(cachedPaths, tablePaths);
        const Project *engine = projectNamed(cached->projects, "engine");
        ASSERT_NE(engine, nullptr);
        ASSERT_EQ(engine->artifacts.size(), 1u);
        EXPECT_EQ(engine->artifacts[0].path, projects() + "/engine/target");
        ASSERT_TRUE(engine->artifacts[0].size);
        EXPECT_EQ(engine->artifacts[0].size->reclaimableBytes, m_movedBefore.at(projects() + "/engine/target"));
        const Project *web = projectNamed(cached->projects, "web");
        ASSERT_NE(web, nullptr);
        ASSERT_EQ(web->artifacts.size(), 1u);
        EXPECT_EQ(web->artifacts[0].path, projects() + "/web/node_modules");
        const Project *tool = projectNamed(cached->projects, "tool");
        ASSERT_NE(tool, nullptr);
        ASSERT_EQ(tool->artifacts.size(), 1u);
        EXPECT_EQ(tool->artifacts[0].path, projects() + "/tool/.venv");

        // The log holds the two moves the History window listed, with the bytes the result sheet showed.
        const CleanupLog::Contents log = CleanupLog{store().directory + "/cleanup-log.jsonl"}.read();
        EXPECT_FALSE(log.readError.has_value());
        EXPECT_EQ(log.unreadableLines, 0);
        ASSERT_EQ(log.entries.size(), 2u);
        std::int64_t loggedBytes = 0;
        std::map<std::string, std::int64_t> logged;
        for (const CleanupLogEntry &entry : log.entries) {
            EXPECT_EQ(entry.action, CleanupLogEntry::Action::trashed);
            const std::string name = entry.originalPath.substr(entry.originalPath.rfind('/') + 1);
            EXPECT_EQ(entry.trashPath, std::optional<std::string>(home() + "/.local/share/Trash/files/" + name));
            EXPECT_EQ(entry.cleanupID, log.entries[0].cleanupID);
            EXPECT_TRUE(entry.cleanupID.has_value());
            EXPECT_EQ(entry.projectPath,
                std::optional<std::string>(entry.originalPath.substr(0, entry.originalPath.rfind('/'))));
            EXPECT_EQ(entry.bytes, m_movedBefore.at(entry.originalPath)) << entry.originalPath;
            logged[entry.originalPath] = entry.bytes;
            loggedBytes += entry.bytes;
        }
        EXPECT_EQ(qString(ByteFormat::string(loggedBytes)), m_shownMovedBytes);
        EXPECT_EQ(logged, m_historyRows);
    }

private:
    MainView *mainView() const { return content() ? qobject_cast<MainView *>(content()->innerView()) : nullptr; }

    /// `du -sB1`: the bytes allocated to a folder tree.
    static std::int64_t duBytes(const std::string &path)
    {
        const CommandResult du = run({"du", "-sB1", path});
        EXPECT_EQ(du.exitCode, 0) << du.output;
        return std::strtoll(du.output.c_str(), nullptr, 10);
    }

    /// The History table's item rows (children of groups included): original path to the Status column's text.
    static std::map<std::string, QString> shownStatuses(const HistoryTreeModel &tree)
    {
        std::map<std::string, QString> statuses;
        const std::function<void(const QModelIndex &)> visit = [&](const QModelIndex &parent) {
            for (int row = 0; row < tree.rowCount(parent); ++row) {
                const QModelIndex index = tree.index(row, 0, parent);
                const HistoryRow *shown = tree.row(index);
                if (shown && shown->record)
                    statuses[shown->record->record->entry.originalPath] =
                        tree.data(tree.index(row, HistoryTreeModel::statusColumn, parent)).toString();
                visit(index);
            }
        };
        visit(QModelIndex());
        return statuses;
    }

    /// The History table's item rows: original path to the bytes of the row.
    static std::map<std::string, std::int64_t> historyItemRows(const HistoryView &history)
    {
        std::map<std::string, std::int64_t> rows;
        for (const HistoryRow &row : history.displayedRows()) {
            if (row.record)
                rows[row.record->record->entry.originalPath] = row.bytes;
            for (const HistoryRow &child : row.children)
                rows[child.record->record->entry.originalPath] = child.bytes;
        }
        return rows;
    }

    std::unique_ptr<QuarnelApp> m_app;
    /// The table's projects after the scan, by path.
    std::vector<std::string> m_tableRows;
    /// What moved, by original path, with its `du` bytes measured before the cleanup.
    std::map<std::string, std::int64_t> m_movedBefore;
    /// The moved bytes as the result sheet showed them.
    QString m_shownMovedBytes;
    /// The History window's item rows: original path to bytes.
    std::map<std::string, std::int64_t> m_historyRows;
};

} // namespace

TEST(QuarnelFlow, FirstRunFromTheOnboardingToTheCleanupHistory)
{
    ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "run under xvfb-run";
    if (!haveProgram("git"))
        GTEST_SKIP() << "git is needed for the committed file inside node_modules";
    makeProjects();
    FlowSession session;
    session.start();
    session.chooseProjectsInTheOnboarding();
    session.scanRunsToItsEnd();
    if (::testing::Test::HasFatalFailure())
        return;
    session.checkNodeAndRustInTheTable();
    if (::testing::Test::HasFatalFailure())
        return;
    session.cleanThroughTheSheets();
    if (::testing::Test::HasFatalFailure())
        return;
    session.trashHoldsTheItems();
    session.putTheRustFolderBack();
    if (::testing::Test::HasFatalFailure())
        return;
    session.historyListsTheItems();
    if (::testing::Test::HasFatalFailure())
        return;
    session.ctrlYOpensTheHistoryAgain();
    session.putTheNodeFolderBackFromTheHistory();
    if (::testing::Test::HasFatalFailure())
        return;
    session.filesAgreeWithTheWindows();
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
