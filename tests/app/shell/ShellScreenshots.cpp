// Opens every window of the application that exists, in a light and a dark palette, and saves a PNG of each, so
// that a person can look at them. Run by scripts/screenshots under a virtual display on a temporary home:
//   quarnel_screenshots OUTPUT_FOLDER SCAN_LOCATION

#include "app/main/OverviewView.h"
#include "app/main/ProjectDetailView.h"
#include "app/model/AlertModel.h"
#include "app/model/AppModel.h"
#include "app/model/BrowseModel.h"
#include "app/model/CleanupModel.h"
#include "app/model/HistoryModel.h"
#include "app/model/LocationsModel.h"
#include "app/model/ProblemReportModel.h"
#include "app/model/ProjectTotals.h"
#include "app/model/ScansModel.h"
#include "app/model/Version.h"
#include "app/settings/EcosystemGroup.h"
#include "app/settings/RulesPane.h"
#include "app/settings/SearchField.h"
#include "app/settings/SettingsView.h"
#include "app/shell/AppIcon.h"
#include "app/shell/ContentView.h"
#include "app/shell/MenuBarMenu.h"
#include "app/shell/MenuCommands.h"
#include "app/shell/QuarnelApp.h"
#include "app/shell/StandInUpdater.h"
#include "app/ui/Updater.h"
#include "app/ui/WindowRouter.h"
#include "core/base/PathUtil.h"
#include "core/base/UserFolders.h"
#include "core/cleanup/TrashMover.h"
#include "core/store/CleanupLog.h"
#include "tests/app/model/AppModelTestAccess.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPalette>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QStyleFactory>
#include <QThread>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <tuple>
#include <vector>

using namespace quarnel;

namespace
{

// Each picture comes from putting the models into a known state, letting the event loop catch up
// and then grabbing the widget that results. main starts the application once, seeds the cleanup
// log and calls shootAll twice, light then dark, on the same model and store, so what the first
// round leaves behind is the second round's starting point. Within a round, shootAll drives the
// models and the router, settle or waitFor runs the event loop, and Shooter names the file and
// remembers failures. Steps therefore undo their own changes to scan locations, selection and
// error message before later steps rely on them.
void setDryRun(AppModel &model, bool dryRun)
{
    AppSettings settings = model.locations().settings();
    settings.dryRun = dryRun;
    model.locations().setSettings(std::move(settings));
}

// Runs the event loop for the whole time given, even when nothing is left to do. Deferred
// deletions are sent explicitly because no exec() loop runs here and processEvents does not
// deliver them in that case; without that line, closed windows and sheets would pile up. A caller
// must not keep a pointer across this call if the widget may have been scheduled for deletion.
void settle(int milliseconds = 300)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < milliseconds) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QThread::msleep(10);
    }
}

QPalette darkPalette()
{
    QPalette palette;
    const QColor window(0x2B, 0x2B, 0x2E);
    const QColor base(0x1F, 0x1F, 0x22);
    const QColor text(0xEC, 0xEC, 0xEE);
    palette.setColor(QPalette::Window, window);
    palette.setColor(QPalette::WindowText, text);
    palette.setColor(QPalette::Base, base);
    palette.setColor(QPalette::AlternateBase, window);
    palette.setColor(QPalette::Text, text);
    palette.setColor(QPalette::Button, QColor(0x3A, 0x3A, 0x3E));
    palette.setColor(QPalette::ButtonText, text);
    palette.setColor(QPalette::ToolTipBase, base);
    palette.setColor(QPalette::ToolTipText, text);
    palette.setColor(QPalette::Highlight, QColor(0x0A, 0x84, 0xFF));
    palette.setColor(QPalette::HighlightedText, Qt::white);
    palette.setColor(QPalette::Link, QColor(0x0A, 0x84, 0xFF));
    palette.setColor(QPalette::PlaceholderText, QColor(0x98, 0x98, 0x9D));
    // The two-argument setColor calls above write every colour group, so the Disabled overrides
    // have to come after them or they would be overwritten.
    palette.setColor(QPalette::Disabled, QPalette::WindowText, QColor(0x77, 0x77, 0x7C));
    palette.setColor(QPalette::Disabled, QPalette::Text, QColor(0x77, 0x77, 0x7C));
    palette.setColor(QPalette::Disabled, QPalette::ButtonText, QColor(0x77, 0x77, 0x7C));
    return palette;
}

// One instance serves one round. A failure is remembered rather than thrown, so a single missing
// window costs its own picture and the rest are still taken.
class Shooter
{
public:
    Shooter(QString folder, QString appearance)
        : m_folder(std::move(folder))
        , m_appearance(std::move(appearance))
    {
    }

    // Saves under folder, name and appearance: "main" in the light round becomes main-light.png. A
    // null widget is accepted and counts as a failure, which lets callers pass the result of
    // findChild or a cast without checking it first.
    void save(QWidget *widget, const QString &name)
    {
        if (!widget) {
            std::fprintf(stderr, "quarnel_screenshots: no %s window\n", qPrintable(name));
            m_failed = true;
            return;
        }
        // Gives pending layout, show and model updates time to reach the widget. The pointer has
        // to stay valid through this wait, since it is used again right after.
        settle();
        const QString path =
            m_folder + QLatin1Char('/') + name + QLatin1Char('-') + m_appearance + QStringLiteral(".png");
        // grab() renders the widget itself, so it need not be on top of other windows. The PNG
        // format follows from the file suffix, and the output folder must already exist, as it is
        // not created here.
        if (widget->grab().save(path)) {
            std::printf("%s\n", qPrintable(path));
        } else {
            std::fprintf(stderr, "quarnel_screenshots: could not write %s\n", qPrintable(path));
            m_failed = true;
        }
    }

    bool failed() const { return m_failed; }

private:
    QString m_folder;
    QString m_appearance;
    bool m_failed = false;
};

// Runs the event loop until `done` holds, at most 30 s.
bool waitFor(const std::function<bool()> &done)
{
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < 30000)
        settle(50);
    // Asks once more instead of reporting the timeout, so a condition that came true during the
    // last 50 ms step still counts as reached.
    return done();
}

// Creates the parent folders and fills the file with newlines, replacing earlier content; only the
// size matters to the caller. The result of mkpath is not looked at, because a missing folder
// makes open() fail and the function return false.
bool writeFile(const QString &path, qsizetype bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(QByteArray(bytes, '\n')) == bytes && file.flush();
}

// Confirms the open confirmation sheet, then saves the result sheet and closes it with Done.
void confirmAndShootResult(Shooter &shooter, AppModel &model, QWidget *window, const QString &name)
{
    auto *confirm = window->findChild<QDialog *>(QStringLiteral("cleanupConfirmSheet"));
    // If the sheet or its button is absent nothing is clicked; the wait below is bounded, and a
    // missing result sheet is then recorded by Shooter.
    if (auto *button = confirm ? confirm->findChild<QPushButton *>(QStringLiteral("confirmButton")) : nullptr)
        button->click();
    waitFor([&model] {
        return model.cleanup().finishedCleanup().has_value();
    });
    // The wait above ends on the model's state; the sheet that shows it is looked up only after
    // the window has had time to react.
    settle();
    auto *result = window->findChild<QDialog *>(QStringLiteral("cleanupResultSheet"));
    shooter.save(result, name);
    if (auto *done = result ? result->findChild<QPushButton *>(QStringLiteral("doneButton")) : nullptr)
        done->click();
    settle();
}

// The cleanup sheets over a real scan: a simulation, then a real cleanup in which one folder was replaced by a
// symbolic link between the scan and the confirmation. Each round cleans projects of its own.
void shootCleanupSheets(
    Shooter &shooter, AppModel &model, QWidget *window, const std::string &location, const QString &appearance)
{
    const QString root = QString::fromStdString(location);
    // The appearance is part of the folder name, as in storefront-light and storefront-dark, so
    // the second round does not depend on projects the first one has already cleaned.
    const QString storefront = root + QStringLiteral("/storefront-") + appearance;
    const QString dashboard = root + QStringLiteral("/dashboard-") + appearance;
    for (const QString &project : {storefront, dashboard}) {
        writeFile(project + QStringLiteral("/package.json"), 2);
        writeFile(project + QStringLiteral("/node_modules/.package-lock.json"), 2);
        // Together with the two-byte lock file, these sizes give each node_modules 2 + 2,400,000 +
        // 900,000 = 3,300,002 bytes.
        writeFile(project + QStringLiteral("/node_modules/react/index.js"), 2'400'000);
        writeFile(project + QStringLiteral("/node_modules/vite/dist/index.js"), 900'000);
    }
    model.scans().startScan();
    waitFor([&model] {
        return model.scans().scanState().isIdle();
    });
    // Selection below works by toggling, so it has to start empty: a project that was still
    // selected would be switched off, and an unrelated one would be cleaned too.
    model.browse().clearSelection();
    for (const Project &project : model.locations().knownProjects()) {
        const QString path = QString::fromStdString(project.path);
        // Paths are compared as exact text, so the location has to be spelled the way the scan
        // spells the paths of its projects.
        if (path == storefront || path == dashboard)
            model.browse().toggleProjectSelection(project);
    }

    // The dry run goes first and leaves the folders for the real cleanup. The second request below
    // selects nothing anew: it relies on the selection still being there after the simulation.
    setDryRun(model, true);
    model.cleanup().requestCleanupOfSelection();
    settle();
    shooter.save(
        window->findChild<QDialog *>(QStringLiteral("cleanupConfirmSheet")), QStringLiteral("confirm-dry-run"));
    confirmAndShootResult(shooter, model, window, QStringLiteral("result-dry-run"));

    setDryRun(model, false);
    model.cleanup().requestCleanupOfSelection();
    settle();
    shooter.save(window->findChild<QDialog *>(QStringLiteral("cleanupConfirmSheet")), QStringLiteral("confirm"));
    // The swap happens while the confirmation sheet is already open. The real folder moves to a
    // sibling of the scan location, for example dashboard-modules-light, and a link with the old
    // name points to it, so the path confirmed is no longer the folder that was scanned.
    const QString modules = dashboard + QStringLiteral("/node_modules");
    const QString moved = root + QStringLiteral("/../dashboard-modules-") + appearance;
    QDir().rename(modules, moved);
    QFile::link(moved, modules);
    confirmAndShootResult(shooter, model, window, QStringLiteral("result"));
}

// A few cleanups in the log, so that the History window shows real rows: a cleanup of three items, one of them put
// back, one item in the Trash, one put back, one whose place in the Trash is not known, and a damaged line.
void seedHistory(AppModel &model, const std::string &location)
{
    const std::string trash = TrashMover::filesDirectory(UserFolders::current());
    std::filesystem::create_directories(trash);
    // Taken once, so that the three items of cleanup A get exactly the same date.
    const Date now = Date::now();

    // Items with the same cleanup value belong to one cleanup. inTrash is consulted only when
    // placeKnown is true, so it has no effect on the last row.
    struct Item {
        std::string relative;
        std::string project;
        std::int64_t bytes;
        double hoursAgo;
        std::string cleanup;
        bool inTrash;
        bool placeKnown;
    };

    // Rows run from newest to oldest. The ages spread the rows over time: 0.5 is half an hour, 26
    // just over a day, 240 ten days and 900 thirty-seven and a half days.
    const Item items[] = {
        {"web/node_modules", "web", 412000000, 0.5, "A", true, true},
        {"web/.next", "web", 81000000, 0.5, "A", true, true},
        {"web/dist", "web", 4000000, 0.5, "A", false, true},
        {"engine/target", "engine", 2300000000, 26, "B", true, true},
        {"tool/.venv", "tool", 96000000, 240, "C", false, true},
        {"site/node_modules", "site", 188000000, 900, "D", true, false},
    };
    std::vector<CleanupLogEntry> entries;
    int index = 0;
    for (const Item &item : items) {
        CleanupLogEntry entry;
        // Rounds down to a whole second: an age of 0.5 takes off 1800 s, so a clock of 10000.7
        // gives 8200.
        entry.date = Date::fromSecondsSince1970(std::floor(now.secondsSince1970() - item.hoursAgo * 3600));
        entry.originalPath = location + "/" + item.relative;
        entry.projectPath = location + "/" + item.project;
        entry.bytes = item.bytes;
        entry.ruleID = "node.node_modules";
        entry.cleanupID = item.cleanup;
        if (item.placeKnown) {
            // The running number keeps names in the Trash distinct: the first row becomes
            // node_modules.1 and the second .next.2. It advances only for rows with a known place.
            entry.trashPath =
                trash + "/" + std::filesystem::path(item.relative).filename().string() + "." + std::to_string(++index);
            // The folder is created only for items that are to count as still in the Trash; the
            // others keep a trash path that this loop does not create.
            if (item.inTrash)
                std::filesystem::create_directories(*entry.trashPath);
        }
        entries.insert(entries.begin(), entry); // oldest first, as the log grows
    }
    CleanupLog log{model.store().logURL()};
    // After the reversal above, these are the two oldest rows, the site and tool folders. The
    // damaged line then lands in the middle of the log, with valid entries on both sides of it.
    log.append({entries[0], entries[1]});
    // The temporary stream is closed at the end of this statement, so its text is in the file
    // before the next append. The missing closing brace is what makes the line invalid JSON.
    std::ofstream(log.fileURL, std::ios::app) << "{\"date\": \"damaged\"\n";
    log.append({entries.begin() + 2, entries.end()});
    model.history().reloadHistory();
    // The log is read on the model's history thread: the pictures show it once it is handed over.
    for (int turn = 0; turn < 1000 && AppModelTestAccess::isHistoryPending(model); ++turn) {
        // The turns are limited, so a read that never finishes ends the loop after 1000 sleeps of
        // 5 ms, or at least five seconds, instead of hanging the run.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(5);
    }
}

// One round of every window in the current palette.
bool shootAll(QuarnelApp &app, const QString &folder, const QString &appearance, const std::string &location)
{
    Shooter shooter(folder, appearance);
    AppModel &model = app.model();
    WindowRouter &router = app.router();

    // The location added further down is still set when the second round begins, so it has to go
    // before the onboarding picture can be taken again.
    model.locations().removeScanRoot(location);
    router.open(WindowID::main);
    settle();
    shooter.save(router.window(WindowID::main), QStringLiteral("onboarding"));

    model.locations().addScanRoots({location});
    settle(600); // the switch and the window fit
    shooter.save(router.window(WindowID::main), QStringLiteral("main"));

    // The main window with a checked project: the selection in the summary bar.
    const auto &known = model.locations().knownProjects();
    // Takes the first project that has any artifacts. If there is none, both selection pictures
    // are left out without counting as a failure.
    if (const auto cleanable = std::ranges::find_if(known,
            [](const Project &project) {
                return !project.artifacts.empty();
            });
        cleanable != known.end()) {
        model.browse().toggleProjectSelection(*cleanable);
        settle();
        shooter.save(router.window(WindowID::main), QStringLiteral("main-selection"));
        // The same at the window's least size, where every column and the summary bar are tightest.
        QWidget *main = router.window(WindowID::main);
        // Kept so that the window returns to its usual size, because the menus and sheets that
        // follow are opened from the same window.
        const QSize before = main->size();
        main->resize(main->minimumSize());
        settle(300);
        shooter.save(main, QStringLiteral("main-minimum"));
        main->resize(before);
        settle();
        model.browse().clearSelection();
    }

    // The menus, opened under the menu bar.
    if (auto *bar = router.window(WindowID::main)->findChild<QMenuBar *>()) {
        for (QAction *entry : bar->actions()) {
            QMenu *menu = entry->menu();
            if (!menu)
                continue;
            // popup() returns at once, whereas exec() would block here until the menu closed and
            // no picture could be taken.
            menu->popup(bar->mapToGlobal(bar->actionGeometry(entry).bottomLeft()));
            // The menu's object name becomes the file name, so two menus sharing one would
            // overwrite each other's picture.
            shooter.save(menu, menu->objectName());
            menu->hide();
        }
    }

    shootCleanupSheets(shooter, model, router.window(WindowID::main), location, appearance);
    // The tray icon's menu (Xvfb has no tray, so the menu is shown on its own).
    {
        MenuBarMenu trayMenu(MenuBarMenu::Model{model.locations(), model.scans(), model.totals(), model.history()},
            router,
            app.commands(),
            [] {
                return Date::now();
            });
        trayMenu.popup(QPoint(200, 200));
        shooter.save(&trayMenu, QStringLiteral("menu-bar-menu"));
        trayMenu.hide();
    }

    // The alert is raised through the model, as a child of the main window, and clearing the
    // message afterwards keeps it out of the later pictures.
    model.alert().setErrorMessage(std::string("Quarnel couldn't find 1 scan location: ~/dev/old-projects."));
    settle();
    shooter.save(router.window(WindowID::main)->findChild<QMessageBox *>(QStringLiteral("errorAlert")),
        QStringLiteral("error-alert"));
    model.alert().setErrorMessage(std::nullopt);

    app.updater().checkForUpdates();
    // The cast is unchecked: the controller must really be a StandInUpdater in this program.
    // Starting this tool with another kind of updater would make the next lines undefined
    // behaviour.
    auto &standIn = static_cast<StandInUpdater &>(app.updater().controller());
    shooter.save(standIn.checkWindow(), QStringLiteral("check-for-updates"));
    if (QWidget *window = standIn.checkWindow())
        window->close();

    // The Settings window, one picture per pane, over a finished scan, with an ignored folder and a location that
    // is gone; then the Cleanup Rules pane during a search.
    if (router.hasScene(WindowID::settings)) {
        model.scans().startScan();
        // Waits at most 100 steps of 100 ms, about ten seconds, and then goes on with whatever
        // state the scan has reached.
        for (int waited = 0; waited < 100 && !model.scans().scanState().isIdle(); ++waited)
            settle(100);
        model.locations().ignoreFolders({location + "/tool"});
        // Copied after ignoreFolders, so the new ignored folder is part of the settings handed
        // back below. A copy taken earlier would put the old list back.
        AppSettings withMissing = model.locations().settings();
        withMissing.scanRoots.push_back(ScanRoot{PathUtil::parent(location) + "/old-projects", std::nullopt});
        model.locations().setSettings(withMissing);
        for (SettingsPane pane : allSettingsPanes) {
            // The pane is chosen through the stored value, not through a call on the window, so it
            // has to be stored before the window is opened. Closing the window at the end of each
            // turn makes the next open start afresh.
            storeSettingsPane(pane);
            auto *view = qobject_cast<SettingsView *>(router.open(WindowID::settings));
            if (auto *rules = view ? qobject_cast<RulesPane *>(view->currentPane()) : nullptr) {
                // Sends the header's click signal directly for the first group found, and does
                // nothing when no group was found, since front() needs a non-empty list.
                if (!rules->arrangement().found.empty())
                    emit rules->group(rules->arrangement().found.front())->headerClicked();
            }
            shooter.save(view, QStringLiteral("settings-") + rawValue(pane));
            if (auto *form =
                    view && pane == SettingsPane::general ? view->currentPane()->findChild<QScrollArea *>() : nullptr) {
                // A grab shows only the visible part of a scroll area, so the lower end of the
                // General pane needs a second picture.
                form->verticalScrollBar()->setValue(form->verticalScrollBar()->maximum());
                shooter.save(view, QStringLiteral("settings-general-end"));
            }
            router.window(WindowID::settings)->close();
            settle();
        }
        auto *view = qobject_cast<SettingsView *>(router.open(WindowID::settings));
        if (view) {
            // The text is set for display and the signal is sent by hand with the same word,
            // standing in for a person typing it.
            view->searchField()->setText(QStringLiteral("cache"));
            emit view->searchField()->edited(QStringLiteral("cache"));
        }
        shooter.save(view, QStringLiteral("settings-rules-search"));
        router.window(WindowID::settings)->close();
        settle();
        // Takes back the missing location and the ignored folder, so the next round starts without
        // them. The removal takes the first ignored entry, and the check for an empty list
        // protects front().
        model.locations().removeScanRoot(PathUtil::parent(location) + "/old-projects");
        model.locations().removeIgnoreEntry(model.locations().settings().ignored.empty()
                ? std::string()
                : model.locations().settings().ignored.front().path);
        // The loop above leaves the last pane stored; this makes the Settings window opened near
        // the end of the round start from General.
        storeSettingsPane(SettingsPane::general);
    }

    // A report being written, with its diagnostics shown.
    model.problemReport().setFeedbackDraft(FeedbackDraft{FeedbackKind::problem,
        "The scan of ~/dev/projects stops at the engine project.\nWhat I was doing: a first scan after installing.",
        true});

    // About's totals from a log of two cleanings (written once, for both rounds).
    const CleanupLog log{model.store().directory + "/" + std::string(SettingsStore::logFileName)};
    // Entries are added only when the log reads back none, so a second round cannot double the
    // totals.
    if (log.read().entries.empty()) {
        std::vector<CleanupLogEntry> entries;
        // Both tuples must have the same type for the braced list to compile. The byte counts are
        // int literals, so a value above 2,147,483,647 in just one of them would break that. The
        // differing last numbers give each entry its own file ID.
        for (const auto &[name, bytes, inode] :
            {std::tuple{"web/node_modules", 412'000'000, 1u}, std::tuple{"engine/target", 1'874'000'000, 2u}}) {
            CleanupLogEntry entry;
            entry.date = Date::now();
            entry.originalPath = location + "/" + name;
            entry.bytes = bytes;
            entry.ruleID = "node.node_modules";
            entry.fileID = FileID{1, inode};
            entries.push_back(entry);
        }
        log.append(entries);
    }

    // The inspector column's two views over a real scan, each in a plain window of the column's ideal width.
    model.scans().startScan();
    QElapsedTimer waited;
    waited.start();
    while (!model.scans().scanState().isIdle() && waited.elapsed() < 20000)
        settle(100);
    // The window becomes the parent of the content and deletes itself on close. The deletion is
    // deferred to a later settle, so the returned pointer must not be used once close() has been
    // called.
    const auto inspectorWindow = [](QWidget *content) {
        auto *window = new QWidget;
        window->setAttribute(Qt::WA_DeleteOnClose);
        auto *layout = new QVBoxLayout(window);
        layout->setContentsMargins(0, 0, 0, 0);
        content->setParent(window);
        layout->addWidget(content);
        window->resize(380, 820);
        window->show();
        return window;
    };
    QWidget *overview = inspectorWindow(
        new OverviewView(model.locations(), model.browse(), model.totals(), model.scans(), BreakdownScope::all));
    shooter.save(overview, QStringLiteral("inspector-overview"));
    overview->close();
    // Holds a copy of the project, which stays valid while later steps run the event loop and
    // change the model. Only enabled categories count, and the strict comparison keeps the first
    // of equals: with 5, 9 and 9 the second project wins.
    std::optional<Project> largest;
    for (const Project &project : model.locations().knownProjects()) {
        const std::set<RuleCategory> enabled = model.locations().settings().enabledCategories();
        if (!largest || project.reclaimableBytes(enabled) > largest->reclaimableBytes(enabled))
            largest = project;
    }
    if (largest) {
        model.browse().setArtifactSelected(largest->artifacts.front().path, true);
        QWidget *selection = inspectorWindow(new OverviewView(
            model.locations(), model.browse(), model.totals(), model.scans(), BreakdownScope::selection));
        shooter.save(selection, QStringLiteral("inspector-overview-selection"));
        selection->close();
        // The detail view is given no project of its own, only the models, so the focus has to be
        // set before it is created. Focus and selection are both cleared afterwards for the next
        // round.
        model.browse().setFocusedProjectID(largest->path);
        QWidget *detail = inspectorWindow(new ProjectDetailView(model.locations(),
            model.browse(),
            model.scans(),
            model.cleanup(),
            model.desktop(),
            app.workspace(),
            model.clock()));
        shooter.save(detail, QStringLiteral("inspector-project"));
        detail->close();
        model.browse().setFocusedProjectID(std::nullopt);
        model.browse().clearSelection();
    }

    // The windows of later issues, as they register.
    for (const QString &id : {WindowID::history, WindowID::feedback, WindowID::about, WindowID::settings}) {
        if (!router.hasScene(id))
            continue;
        QWidget *window = router.open(id);
        // Opens the diagnostics in whichever of these windows has such a button; the others are
        // saved as they are.
        if (auto *disclosure = window->findChild<QAbstractButton *>(QStringLiteral("showDiagnostics")))
            disclosure->click();
        shooter.save(window, id);
        router.window(id)->close();
    }
    settle();
    return !shooter.failed();
}

} // namespace

// Returns 0 when both rounds saved every picture they tried, 1 when the application did not start
// or a picture failed, and 2 for wrong usage. The arguments are counted after QApplication is
// built, because Qt removes the options it recognises itself, such as -platform, from argc and
// argv.
int main(int argc, char **argv)
{
    QApplication application(argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: quarnel_screenshots OUTPUT_FOLDER SCAN_LOCATION\n");
        return 2;
    }
    // The names are set before QuarnelApp exists, because Qt derives its standard settings and
    // data locations from them.
    QApplication::setOrganizationName(QStringLiteral("Quarnel"));
    QApplication::setApplicationName(QStringLiteral("Quarnel"));
    QApplication::setApplicationVersion(QString::fromUtf8(appVersion));
    QApplication::setWindowIcon(AppIcon::icon());
    QuarnelApp::useEnglishWhenLocaleIsC();
    // Fusion paints from the application palette, which the dark round depends on; native styles
    // may ignore parts of it.
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    const QString folder = QDir(QString::fromLocal8Bit(argv[1])).absolutePath();
    const std::string location = argv[2];

    QuarnelApp::Options options;
    options.testMode = false;
    options.singleInstance = false;
    options.handleSignals = false;
    QuarnelApp app(options);
    if (!app.start())
        return 1;

    seedHistory(app.model(), location);
    bool ok = true;
    // Sets the style's own palette explicitly, so the light round does not inherit colours from
    // the desktop.
    QApplication::setPalette(QApplication::style()->standardPalette());
    // The call stands to the left of &&, here and in the dark round, so a failed light round does
    // not keep the dark one from running.
    ok = shootAll(app, folder, QStringLiteral("light"), location) && ok;
    QApplication::setPalette(darkPalette());
    ok = shootAll(app, folder, QStringLiteral("dark"), location) && ok;
    app.shutDown();
    return ok ? 0 : 1;
}
