/*
 * Drives the application's commands through their menu actions and through real key presses in
 * several windows. The fixture joins them to a model with a scripted scanner, a workspace that
 * records what it is asked to open, and a router that creates windows on demand. A trigger or key
 * press goes through a command to the model, the router or the workspace, and the tests read the
 * effect there. Commands for windows depend on the router having a scene for them, so tests
 * register the scenes they need. Key tests wait for the window to be active first, because Qt
 * matches shortcuts against the active window.
 */
#include "app/shell/MenuCommands.h"

#include "app/model/SiteLinks.h"
#include "app/shell/QuarnelApp.h"
#include "app/shell/StandInUpdater.h"
#include "app/ui/FindField.h"
#include "app/ui/Updater.h"
#include "app/ui/WindowRouter.h"
#include "tests/app/model/RecordingWorkspace.h"
#include "tests/app/model/ScriptedScan.h"
#include "tests/app/shell/ShellTestSupport.h"

#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>

#include <filesystem>
#include <gtest/gtest.h>
#include <memory>

using namespace quarnel;
using namespace quarnel::test;

namespace
{

// The commands over a model on the fixture's store (with a scripted scanner), a recording desktop and a router
// whose main window is the shell's, around an empty content.
class CommandsFixture
{
public:
    // The order of these steps matters: the services point at members of this fixture, the
    // settings are saved before a model reads the store, and the commands come after the model and
    // updater they are given.
    explicit CommandsFixture(const AppSettings &settings)
    {
        AppModelServices services = ModelFixture::services();
        services.workspace = &workspace;
        services.makeScan = scanner.factory();
        m_base.store().save(settings);
        model = std::make_unique<AppModel>(m_base.store(), services);
        updater = std::make_unique<Updater>(false, std::make_unique<StandInUpdater>(workspace));
        commands = std::make_unique<MenuCommands>(
            model->locations(), model->scans(), model->desktop(), *updater, router, workspace, [this] {
                // Counts requests to quit, so the Quit command can be tested without ending the
                // test process.
                ++quits;
            });
        // Connected before any window is opened, so the commands are attached to each one the
        // router creates. The tests of keys in secondary windows depend on this.
        QObject::connect(&router, &WindowRouter::windowCreated, [this](const QString &, QWidget *window) {
            commands->attach(window);
        });
        // The function runs when the window is opened and not here, and each main window gets a
        // menu bar of its own made from the same commands.
        router.registerScene(WindowID::main,
            WindowRouter::Scene{QStringLiteral("Quarnel"), QSize(600, 400), false, [this] {
                                    return QuarnelApp::makeMainWindow(new QWidget, commands->makeMenuBar());
                                }});
    }

    // Members are destroyed in reverse order, so the commands would go before the router. Closing
    // the windows here removes them while the commands behind their menu bars still exist.
    ~CommandsFixture() { router.closeAll(); }

    ModelFixture &base() { return m_base; }

    ModelFixture m_base;
    RecordingWorkspace workspace;
    ScriptedScanner scanner;
    std::unique_ptr<AppModel> model;
    std::unique_ptr<Updater> updater;
    WindowRouter router;
    std::unique_ptr<MenuCommands> commands;
    int quits = 0;
};

// Pairs the text with the shortcut so that one comparison of lists checks content, keys and order
// together. An action without a shortcut compares equal to an empty key sequence.
struct ActionEntry {
    QString text;
    QKeySequence shortcut;
    bool operator==(const ActionEntry &) const = default;
};

void PrintTo(const ActionEntry &entry, std::ostream *out)
{
    *out << entry.text.toStdString() << " [" << entry.shortcut.toString().toStdString() << "]";
}

// The menu's entries, separators as "-".
std::vector<ActionEntry> entries(const QMenu *menu)
{
    std::vector<ActionEntry> result;
    for (const QAction *action : menu->actions())
        result.push_back(action->isSeparator() ? ActionEntry{QStringLiteral("-"), {}}
                                               : ActionEntry{action->text(), action->shortcut()});
    return result;
}

// Searches by object name, which stays the same when a title changes. The result is null if the
// bar has no such menu.
QMenu *menuNamed(QMenuBar *bar, const QString &name)
{
    return bar->findChild<QMenu *>(name);
}

} // namespace

TEST(MenuCommands, FileAndHelpMenusHoldTheCommandsInOrder)
{
    CommandsFixture f(AppSettings{});
    // This bar belongs to no window, so the test has to own and delete it.
    std::unique_ptr<QMenuBar> bar(f.commands->makeMenuBar());
    QMenu *file = menuNamed(bar.get(), QStringLiteral("fileMenu"));
    QMenu *help = menuNamed(bar.get(), QStringLiteral("helpMenu"));
    ASSERT_TRUE(file && help);
    EXPECT_EQ(file->title(), QStringLiteral("&File"));
    EXPECT_EQ(help->title(), QStringLiteral("&Help"));

    const QString separator = QStringLiteral("-");
    EXPECT_EQ(entries(file),
        (std::vector<ActionEntry>{
            {QStringLiteral("Scan"), QKeySequence(Qt::CTRL | Qt::Key_R)},
            {QStringLiteral("Stop Scan"), QKeySequence(Qt::CTRL | Qt::Key_Period)},
            {separator, {}},
            {QStringLiteral("Cleanup History"), QKeySequence(Qt::CTRL | Qt::Key_Y)},
            {separator, {}},
            {QStringLiteral("Settings…"), QKeySequence(Qt::CTRL | Qt::Key_Comma)},
            {separator, {}},
            {QStringLiteral("Quit Quarnel"), QKeySequence(Qt::CTRL | Qt::Key_Q)},
        }));
    EXPECT_EQ(entries(help),
        (std::vector<ActionEntry>{
            {QStringLiteral("Report a Problem…"), {}},
            {QStringLiteral("Changelog"), {}},
            {QStringLiteral("Terms and License"), {}},
            {QStringLiteral("Privacy Policy"), {}},
            {separator, {}},
            {QStringLiteral("Open Settings Folder"), {}},
            {separator, {}},
            {QStringLiteral("Check for Updates…"), {}},
            {QStringLiteral("About Quarnel"), {}},
        }));
    // The tool tip alone would not appear, since a QMenu shows its actions' tips only when told
    // to; hence the check on the menu below.
    EXPECT_EQ(
        f.commands->showSettingsFolder()->toolTip(), QStringLiteral("Settings, the last scan and the cleanup log"));
    EXPECT_TRUE(help->toolTipsVisible());
    // The application-wide context lets a shortcut work from any of the program's windows instead
    // of only the one holding the menu bar.
    for (QAction *action : f.commands->actions())
        EXPECT_EQ(action->shortcutContext(), Qt::ApplicationShortcut) << action->text().toStdString();

    // The windows of later issues are not built: their commands are there and disabled until a scene exists.
    EXPECT_FALSE(f.commands->history()->isEnabled());
    EXPECT_FALSE(f.commands->settings()->isEnabled());
    EXPECT_FALSE(f.commands->reportProblem()->isEnabled());
    EXPECT_FALSE(f.commands->about()->isEnabled());
    // Registering a scene is enough to enable the command, with no window made yet. Triggering it
    // then has the router build the window.
    f.router.registerScene(WindowID::history, WindowRouter::Scene{{}, {}, false, [] {
                                                                      return new QWidget;
                                                                  }});
    EXPECT_TRUE(f.commands->history()->isEnabled());
    f.commands->history()->trigger();
    EXPECT_NE(f.router.window(WindowID::history), nullptr);

    // These three need no scene and are available from the start.
    EXPECT_TRUE(f.commands->checkForUpdates()->isEnabled());
    EXPECT_TRUE(f.commands->showSettingsFolder()->isEnabled());
    EXPECT_TRUE(f.commands->quit()->isEnabled());
    f.commands->quit()->trigger();
    EXPECT_EQ(f.quits, 1);
}

TEST(MenuCommands, ScanAndStopScanFollowTheScanStateAndTheUsableLocations)
{
    // No location: neither.
    CommandsFixture none(AppSettings{});
    EXPECT_FALSE(none.commands->scan()->isEnabled());
    EXPECT_FALSE(none.commands->stopScan()->isEnabled());

    // Only a location the policy refuses (the home folder): no Scan although a location is stored.
    CommandsFixture refused(AppSettings{});
    AppModelTestAccess::editSettings(*refused.model, [&](AppSettings &settings) {
        // Written straight into the settings instead of going through addScanRoots(), so that a
        // location the policy refuses is really stored. The check below confirms it, which leaves
        // the refusal as the reason for the disabled command.
        settings.scanRoots = {ScanRoot{refused.base().home().home(), std::nullopt}};
    });
    settle();
    EXPECT_FALSE(refused.model->locations().settings().scanRoots.empty());
    EXPECT_FALSE(refused.commands->scan()->isEnabled());

    CommandsFixture f(AppSettings{});
    f.model->locations().addScanRoots({f.base().root()});
    settle();
    EXPECT_TRUE(f.commands->scan()->isEnabled());
    EXPECT_FALSE(f.commands->stopScan()->isEnabled());

    f.commands->scan()->trigger();
    // One trigger makes exactly one scan. The scripted scanner doesn't finish by itself here, so
    // the scanning state is still there after settle().
    EXPECT_EQ(f.scanner.count(), 1u);
    EXPECT_TRUE(f.model->scans().scanState().isScanning());
    settle();
    EXPECT_FALSE(f.commands->scan()->isEnabled());
    EXPECT_TRUE(f.commands->stopScan()->isEnabled());

    f.commands->stopScan()->trigger();
    EXPECT_TRUE(f.model->scans().scanState().isIdle());
    settle();
    EXPECT_TRUE(f.commands->scan()->isEnabled());
    EXPECT_FALSE(f.commands->stopScan()->isEnabled());

    // The location's folder replaced behind the model's back by a link to the home folder, which the policy
    // refuses: no model change tells of it, but the File menu shows the state of the moment it opens.
    removeTree(f.base().root());
    // The stored path is the same text as before but now leads to the home folder.
    makeSymlink(f.base().home().home(), f.base().root());
    std::unique_ptr<QMenuBar> bar(f.commands->makeMenuBar());
    // Still enabled, because nothing has told the commands of the change on disk. This gives the
    // check after the signal its meaning.
    EXPECT_TRUE(f.commands->scan()->isEnabled());
    // Sent by hand to run the refresh that opening the menu causes, without showing a popup.
    emit menuNamed(bar.get(), QStringLiteral("fileMenu"))->aboutToShow();
    EXPECT_FALSE(f.commands->scan()->isEnabled());
}

TEST(MenuCommands, LinksOpenTheSitesPagesAndTheSettingsFolderIsRecreated)
{
    CommandsFixture f(AppSettings{});
    f.commands->changelog()->trigger();
    f.commands->terms()->trigger();
    f.commands->privacy()->trigger();
    // Compares the full record, so an extra call or a different order would fail as well.
    EXPECT_EQ(f.workspace.calls,
        (std::vector<RecordingWorkspace::Call>{RecordingWorkspace::opened(SiteLinks::changelog()),
            RecordingWorkspace::opened(SiteLinks::terms()),
            RecordingWorkspace::opened(SiteLinks::privacy())}));
    EXPECT_EQ(SiteLinks::changelog().path(), QStringLiteral("/changelog"));

    const std::string folder = f.model->store().directory;
    // Deleted so that the command has to create the folder before opening it. The record is
    // cleared too, leaving the links opened above out of the last comparison.
    removeTree(folder);
    f.workspace.calls.clear();
    f.commands->showSettingsFolder()->trigger();
    EXPECT_TRUE(std::filesystem::is_directory(folder));
    EXPECT_EQ(f.workspace.calls, std::vector<RecordingWorkspace::Call>{RecordingWorkspace::openedFolder(folder)});
}

// Each key goes to a text field in a second window while the window with the menu bar is hidden.
// This is the hardest case for a shortcut, as the field could take the key for itself.
TEST(MenuCommands, ShortcutsWorkFromAnotherWindowWithTheMainWindowHidden)
{
    CommandsFixture f(AppSettings{});
    f.model->locations().addScanRoots({f.base().root()});
    int historyWindows = 0;
    f.router.registerScene(
        WindowID::history, WindowRouter::Scene{QStringLiteral("Cleanup History"), QSize(300, 200), false, [&] {
                                                   ++historyWindows;
                                                   return makeWindowWithTextField(QStringLiteral("history"));
                                               }});
    f.router.registerScene(
        WindowID::about, WindowRouter::Scene{QStringLiteral("About Quarnel"), QSize(300, 200), false, [] {
                                                 return makeWindowWithTextField(QStringLiteral("about"));
                                             }});
    settle();
    QWidget *main = f.router.open(WindowID::main);
    QWidget *about = f.router.open(WindowID::about);
    main->hide();
    ASSERT_TRUE(QTest::qWaitForWindowActive(about));
    auto *field = about->findChild<QLineEdit *>(QStringLiteral("field"));
    field->setFocus();

    // Ctrl+R from the About window scans.
    QTest::keyClick(field, Qt::Key_R, Qt::ControlModifier);
    EXPECT_TRUE(f.model->scans().scanState().isScanning());
    EXPECT_EQ(f.scanner.count(), 1u);
    settle();
    QTest::keyClick(field, Qt::Key_Period, Qt::ControlModifier);
    EXPECT_TRUE(f.model->scans().scanState().isIdle());

    // Ctrl+Y from inside the text field opens Cleanup History instead of redoing the field's last undo.
    QTest::keyClicks(field, QStringLiteral("abc"));
    // Undoing removes the typed run as a whole and leaves something to redo. Without a redo step
    // in waiting, the later check for an empty field would prove nothing.
    field->undo();
    ASSERT_EQ(field->text(), QString());
    ASSERT_TRUE(field->isRedoAvailable());
    QTest::keyClick(field, Qt::Key_Y, Qt::ControlModifier);
    EXPECT_EQ(historyWindows, 1);
    ASSERT_NE(f.router.window(WindowID::history), nullptr);
    EXPECT_TRUE(f.router.window(WindowID::history)->isVisible());
    // Had the field taken the key as Redo, "abc" would be back.
    EXPECT_EQ(field->text(), QString());
    EXPECT_FALSE(main->isVisible());

    // From the History window's own field, Ctrl+Y raises the same window.
    QWidget *history = f.router.window(WindowID::history);
    ASSERT_TRUE(QTest::qWaitForWindowActive(history));
    QTest::keyClick(history->findChild<QLineEdit *>(QStringLiteral("field")), Qt::Key_Y, Qt::ControlModifier);
    // The counter rises only when the scene's function builds a window, so staying at 1 means that
    // the existing window was used again.
    EXPECT_EQ(historyWindows, 1);
}

// No settle() may be put between starting the scan and the checks: the test is about the commands
// changing in the same call as the model.
TEST(MenuCommands, StopScanIsEnabledTheMomentAScanStartsSoItsShortcutEndsIt)
{
    // A scan floods the event loop with its results: nothing may wait for a later turn of it.
    CommandsFixture f(AppSettings{});
    f.model->locations().addScanRoots({f.base().root()});
    settle();
    QWidget *main = f.router.open(WindowID::main);
    ASSERT_TRUE(QTest::qWaitForWindowActive(main));

    // The second round shows that stopping leaves the commands ready for another scan, and the
    // count of 2 at the end that each round started just one.
    for (int round = 0; round < 2; ++round) {
        // The scan at start and a later one start from the model, not from the command.
        f.model->scans().startScan();
        ASSERT_TRUE(f.model->scans().scanState().isScanning());
        EXPECT_TRUE(f.commands->stopScan()->isEnabled()) << "round " << round;
        EXPECT_FALSE(f.commands->scan()->isEnabled()) << "round " << round;
        QTest::keyClick(main, Qt::Key_Period, Qt::ControlModifier);
        EXPECT_TRUE(f.model->scans().scanState().isIdle()) << "Ctrl+. did not end the scan in round " << round;
        EXPECT_TRUE(f.commands->scan()->isEnabled());
        EXPECT_FALSE(f.commands->stopScan()->isEnabled());
    }
    EXPECT_EQ(f.scanner.count(), 2u);
}

// The counterpart of the test in which Ctrl+Y wins over the field: with the command disabled, the
// same key must reach the field and redo the typing.
TEST(MenuCommands, ADisabledCommandLeavesItsKeysToTheTextField)
{
    CommandsFixture f(AppSettings{});
    f.router.registerScene(
        WindowID::about, WindowRouter::Scene{QStringLiteral("About Quarnel"), QSize(300, 200), false, [] {
                                                 return makeWindowWithTextField(QStringLiteral("about"));
                                             }});
    QWidget *about = f.router.open(WindowID::about);
    ASSERT_TRUE(QTest::qWaitForWindowActive(about));
    auto *field = about->findChild<QLineEdit *>(QStringLiteral("field"));
    field->setFocus();
    QTest::keyClicks(field, QStringLiteral("abc"));
    field->undo();
    ASSERT_FALSE(f.commands->history()->isEnabled()); // no History window yet
    // Which keys mean Redo depends on the platform. Where Ctrl+Y is not among them the field would
    // ignore it, so the check is made only where it can hold.
    if (QKeySequence::keyBindings(QKeySequence::Redo).contains(QKeySequence(Qt::CTRL | Qt::Key_Y))) {
        QTest::keyClick(field, Qt::Key_Y, Qt::ControlModifier);
        EXPECT_EQ(field->text(), QStringLiteral("abc"));
    }
    // Ctrl+Q always quits.
    QTest::keyClick(field, Qt::Key_Q, Qt::ControlModifier);
    EXPECT_EQ(f.quits, 1);
}

namespace
{

/// A window with a plain text field ("field") before its search field ("search"), as the windows have.
QWidget *makeWindowWithSearch(const QString &name)
{
    // The window is expected to come with a layout, to which the search field is added below.
    QWidget *window = makeWindowWithTextField(name);
    auto *search = new QLineEdit(window);
    search->setObjectName(QStringLiteral("search"));
    // Marks the field as the one Ctrl+F should go to. The object name set above serves only the
    // test's own lookups.
    markFindField(search);
    window->layout()->addWidget(search);
    return window;
}

} // namespace

TEST(MenuCommands, TheDesktopsKeysFindCloseAndRefreshInEveryWindow)
{
    CommandsFixture f(AppSettings{});
    f.model->locations().addScanRoots({f.base().root()});
    f.router.registerScene(
        WindowID::history, WindowRouter::Scene{QStringLiteral("Cleanup History"), QSize(300, 200), false, [] {
                                                   return makeWindowWithSearch(QStringLiteral("history"));
                                               }});
    f.router.registerScene(
        WindowID::about, WindowRouter::Scene{QStringLiteral("About Quarnel"), QSize(300, 200), false, [] {
                                                 return makeWindowWithTextField(QStringLiteral("about"));
                                             }});
    settle();
    QWidget *main = f.router.open(WindowID::main);
    ASSERT_TRUE(QTest::qWaitForWindowActive(main));

    // F5 scans as Ctrl+R does, and the menu still shows Ctrl+R.
    QTest::keyClick(main, Qt::Key_F5);
    EXPECT_TRUE(f.model->scans().scanState().isScanning());
    // shortcut() gives the first of an action's keys, and that is the one a menu displays. F5 must
    // therefore come second.
    EXPECT_EQ(f.commands->scan()->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_R));
    QTest::keyClick(main, Qt::Key_Period, Qt::ControlModifier);
    ASSERT_TRUE(f.model->scans().scanState().isIdle());

    // Ctrl+F from the window's other field puts the focus in its search field, with what it holds selected.
    QWidget *history = f.router.open(WindowID::history);
    ASSERT_TRUE(QTest::qWaitForWindowActive(history));
    auto *field = history->findChild<QLineEdit *>(QStringLiteral("field"));
    auto *search = history->findChild<QLineEdit *>(QStringLiteral("search"));
    search->setText(QStringLiteral("web"));
    field->setFocus();
    QTest::keyClick(field, Qt::Key_F, Qt::ControlModifier);
    EXPECT_EQ(QApplication::focusWidget(), search);
    // The old search is selected so that typing replaces it.
    EXPECT_EQ(search->selectedText(), QStringLiteral("web"));
    // Escape in it clears it first; with nothing in it the key goes on to the window.
    QTest::keyClick(search, Qt::Key_Escape);
    EXPECT_TRUE(search->text().isEmpty());
    EXPECT_TRUE(history->isVisible());

    // A search field that is hidden (another pane is shown) is not one to go to: the focus stays.
    search->hide();
    field->setFocus();
    QTest::keyClick(field, Qt::Key_F, Qt::ControlModifier);
    EXPECT_EQ(QApplication::focusWidget(), field);

    // Ctrl+W closes the window it is pressed in, and any but the main one (a closed window is deleted).
    const QPointer<QWidget> closedHistory(history);
    QTest::keyClick(field, Qt::Key_W, Qt::ControlModifier);
    settle();
    EXPECT_TRUE(closedHistory.isNull() || !closedHistory->isVisible());
    QWidget *about = f.router.open(WindowID::about);
    ASSERT_TRUE(QTest::qWaitForWindowActive(about));
    const QPointer<QWidget> closedAbout(about);
    QTest::keyClick(about->findChild<QLineEdit *>(QStringLiteral("field")), Qt::Key_W, Qt::ControlModifier);
    settle();
    EXPECT_TRUE(closedAbout.isNull() || !closedAbout->isVisible());
    // Brought to the front again so that the key press is matched against the main window.
    main->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(main));
    QTest::keyClick(main, Qt::Key_W, Qt::ControlModifier);
    settle();
    // The main window ignores the key that closed the other two and stays open.
    EXPECT_TRUE(main->isVisible());
}
