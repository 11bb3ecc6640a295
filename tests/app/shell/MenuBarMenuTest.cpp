/*
 * Checks the tray menu from the inside out: the function that turns a state into entries, then a
 * live menu over a running application, then the tray icon that carries it. The fixture starts the
 * application in test mode, and each test builds its own menu or extra on that application's
 * model, router and commands. These are declared after the fixture, so they are destroyed before
 * it shuts the application down. The clock is fixed at testNow, which keeps texts such as "Scanned
 * 2 days ago" stable. Where the menu follows the model through the event loop, settle() stands
 * between a change and the look at its result.
 */
#include "app/shell/MenuBarMenu.h"

#include "app/shell/MenuBarExtra.h"
#include "app/shell/MenuCommands.h"
#include "app/shell/QuarnelApp.h"
#include "app/ui/Contrast.h"
#include "app/ui/WindowRouter.h"
#include "tests/app/shell/ShellTestSupport.h"
#include "tests/app/ui/DesktopPalettes.h"
#include "tests/app/ui/KitTestSupport.h"

#include <QAction>
#include <QApplication>
#include <QSystemTrayIcon>
#include <QTest>

#include <gtest/gtest.h>
#include <ostream>

using namespace quarnel;
using namespace quarnel::test;

namespace quarnel
{

// Readable failures.
static void PrintTo(const MenuBarMenu::Entry &entry, std::ostream *out)
{
    *out << static_cast<int>(entry.kind) << " \"" << entry.text.toStdString() << "\"" << (entry.enabled ? " on" : "");
}

} // namespace quarnel

namespace
{

using MenuEntry = MenuBarMenu::Entry;
using Kind = MenuBarMenu::Entry::Kind;

// An expected line of information, never enabled because it can't be triggered. The text is
// decoded as UTF-8, since "Scanning…" ends in a character outside ASCII.
MenuEntry text(const char *line)
{
    return {Kind::text, QString::fromUtf8(line), false};
}

const MenuEntry divider{Kind::divider, QString(), false};

// Everything below the summary and the Trash line, for the given scan item.
std::vector<MenuEntry> withCommands(std::vector<MenuEntry> top, MenuEntry scanItem)
{
    // The lines given come first and the fixed part is appended to the function's own copy, so a
    // case spells out only what varies: the status lines and the scan item between the first two
    // dividers.
    top.push_back(divider);
    top.push_back(scanItem);
    top.push_back(divider);
    top.push_back({Kind::openQuarnel, QStringLiteral("Open Quarnel"), true});
    top.push_back({Kind::settings, QStringLiteral("Settings…"), true});
    top.push_back(divider);
    top.push_back({Kind::quit, QStringLiteral("Quit Quarnel"), true});
    return top;
}

// The three forms of the one scan slot. A case passes exactly one of them, because starting and
// stopping share a line in the menu.
const MenuEntry scanNow{Kind::scanNow, QStringLiteral("Scan Now"), true};
const MenuEntry scanNowDisabled{Kind::scanNow, QStringLiteral("Scan Now"), false};
const MenuEntry stopScan{Kind::stopScan, QStringLiteral("Stop Scan"), true};

} // namespace

TEST(MenuBarMenu, EntriesFollowTheLocationsTheScanAndTheTrash)
{
    // Each state is a copy of an earlier one with a few fields changed, so values carry over.
    // withTrash, for instance, still has the 12 projects and the scan date set for scanning.
    // Changing an early state alters the later ones too.
    MenuBarMenu::State none;
    MenuBarMenu::State refused;
    // Locations are stored but none is usable, which is how refused locations look to the menu.
    refused.hasLocations = true;
    MenuBarMenu::State beforeFirstScan = refused;
    beforeFirstScan.hasUsableLocations = true;
    MenuBarMenu::State scanning = beforeFirstScan;
    scanning.scanning = true;
    scanning.lastScanDate = daysAgo(2);
    // Sizes are shown in decimal units: 4'400'000'000 bytes read "4.4 GB", and the 315'000 and
    // 860'000'000 further down read "315 KB" and "860 MB".
    scanning.reclaimableBytes = 4'400'000'000;
    scanning.projectCount = 12;
    MenuBarMenu::State scanned = scanning;
    // The scan date was already set while scanning, yet that case expects "Scanning…". A running
    // scan therefore hides the age of the last one, which returns once this flag is off.
    scanned.scanning = false;
    MenuBarMenu::State withTrash = scanned;
    withTrash.bytesInTrash = 860'000'000;
    MenuBarMenu::State oneProject = scanned;
    oneProject.reclaimableBytes = 315'000;
    oneProject.projectCount = 1;
    // Starts from the state without locations to show that the Trash line depends only on its
    // bytes. It also covers the singular "byte".
    MenuBarMenu::State oneByte = none;
    oneByte.bytesInTrash = 1;

    struct Case {
        const char *name;
        MenuBarMenu::State state;
        std::vector<MenuEntry> expected;
    };

    // The refused case and the one before the first scan have the same text and differ only in
    // whether Scan Now is enabled. Neither has a scan date, so the line about the last scan is
    // left out altogether.
    const Case cases[] = {
        {"no location", none, withCommands({text("No scan locations yet")}, scanNowDisabled)},
        {"every location refused", refused, withCommands({text("Zero KB reclaimable in 0 projects")}, scanNowDisabled)},
        {"before the first scan", beforeFirstScan, withCommands({text("Zero KB reclaimable in 0 projects")}, scanNow)},
        {"scanning", scanning, withCommands({text("4.4 GB reclaimable in 12 projects"), text("Scanning…")}, stopScan)},
        {"scanned",
            scanned,
            withCommands({text("4.4 GB reclaimable in 12 projects"), text("Scanned 2 days ago")}, scanNow)},
        {"one project",
            oneProject,
            withCommands({text("315 KB reclaimable in 1 project"), text("Scanned 2 days ago")}, scanNow)},
        {"bytes in the Trash",
            withTrash,
            withCommands({text("4.4 GB reclaimable in 12 projects"),
                             text("Scanned 2 days ago"),
                             text("860 MB waiting in the Trash")},
                scanNow)},
        {"one byte in the Trash, no location",
            oneByte,
            withCommands({text("No scan locations yet"), text("1 byte waiting in the Trash")}, scanNowDisabled)},
    };
    for (const Case &c : cases)
        EXPECT_EQ(MenuBarMenu::entries(c.state, testNow), c.expected) << c.name;
}

// The application in test mode, on a temporary home whose "dev/code" folder may become a scan location.
class TrayFixture
{
public:
    // The folders are created before the application starts, but none is added as a location.
    // Every test thus begins with "No scan locations yet" and adds location() itself when it needs
    // one.
    TrayFixture()
    {
        makeDirs(m_home.dev() + "/code/web/node_modules");
        writeFile(m_home.dev() + "/code/web/package.json", "{}\n");
        QuarnelApp::Options options;
        options.testMode = true;
        options.handleSignals = false;
        m_app = std::make_unique<QuarnelApp>(options);
        EXPECT_TRUE(m_app->start());
    }

    // Shuts down while the home and the TMPDIR folder still exist, since members are destroyed
    // only after this body has run.
    ~TrayFixture() { m_app->shutDown(); }

    QuarnelApp &app() { return *m_app; }

    std::string location() const { return m_home.dev() + "/code"; }

private:
    // Test mode keeps its preview store under TMPDIR: a folder of the test's own, gone with it.
    TempDir m_temporary;
    // The place in the member order matters: the variable is set before the application is created
    // in the constructor body, and put back only after the application has been destroyed.
    ScopedEnv m_tmpdir{"TMPDIR", m_temporary.path()};
    TestHome m_home;
    std::unique_ptr<QuarnelApp> m_app;
};

// Matches the object name and not the text. It returns null when the menu has no such line, which
// tests also use to see whether the scan slot currently starts or stops.
QAction *actionNamed(const QMenu &menu, const QString &name)
{
    for (QAction *action : menu.actions()) {
        if (action->objectName() == name)
            return action;
    }
    return nullptr;
}

// Separators become "---", so one list comparison checks the grouping along with the texts.
QStringList texts(const QMenu &menu)
{
    QStringList list;
    for (QAction *action : menu.actions())
        list << (action->isSeparator() ? QStringLiteral("---") : action->text());
    return list;
}

TEST(MenuBarMenu, TheMenuRunsScansAndUsesTheApplicationsOwnCommands)
{
    TrayFixture f;
    AppModel &model = f.app().model();
    // The menu takes the parts of the model it reads plus a clock; a fixed clock keeps the age of
    // the last scan from depending on when the test runs.
    MenuBarMenu menu(MenuBarMenu::Model{model.locations(), model.scans(), model.totals(), model.history()},
        f.app().router(),
        f.app().commands(),
        [] {
            return testNow;
        });
    EXPECT_EQ(texts(menu),
        (QStringList{QStringLiteral("No scan locations yet"),
            QStringLiteral("---"),
            QStringLiteral("Scan Now"),
            QStringLiteral("---"),
            QStringLiteral("Open Quarnel"),
            QStringLiteral("Settings…"),
            QStringLiteral("---"),
            QStringLiteral("Quit Quarnel")}));
    EXPECT_FALSE(actionNamed(menu, QStringLiteral("menuBarScanNow"))->isEnabled());
    // Settings… and Quit Quarnel are the menu bar's own commands, shortcuts included.
    EXPECT_TRUE(menu.actions().contains(f.app().commands().settings()));
    // contains() compares pointers, so this asks for the very same action object and not for one
    // that looks alike. Its shortcut and enabled state are therefore shared with the menu bar.
    EXPECT_TRUE(menu.actions().contains(f.app().commands().quit()));
    EXPECT_EQ(f.app().commands().quit()->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Q));

    ASSERT_TRUE(model.locations().addScanRoots({f.location()}).empty());
    settle();
    QAction *scan = actionNamed(menu, QStringLiteral("menuBarScanNow"));
    ASSERT_NE(scan, nullptr);
    // Usable once its check has answered.
    EXPECT_TRUE(QTest::qWaitFor([&] {
        return scan->isEnabled();
    }));
    EXPECT_EQ(menu.actions().first()->text(), QStringLiteral("Zero KB reclaimable in 0 projects"));
    scan->trigger();
    // Checked before settle(): triggering the line starts the scan within the call, while the
    // menu's own text is examined only after the event loop has run.
    EXPECT_FALSE(model.scans().scanState().isIdle());
    settle();
    QAction *stop = actionNamed(menu, QStringLiteral("menuBarStopScan"));
    ASSERT_NE(stop, nullptr);
    EXPECT_TRUE(texts(menu).contains(QStringLiteral("Scanning…")));
    stop->trigger();
    EXPECT_TRUE(model.scans().scanState().isIdle());
    settle();
    EXPECT_NE(actionNamed(menu, QStringLiteral("menuBarScanNow")), nullptr);

    // "Open Quarnel" brings the main window back after it was closed.
    f.app().router().window(WindowID::main)->close();
    settle();
    // The router forgets a closed window, so the command below has to make a new one rather than
    // raise the old.
    EXPECT_EQ(f.app().router().window(WindowID::main), nullptr);
    actionNamed(menu, QStringLiteral("menuBarOpenQuarnel"))->trigger();
    settle();
    EXPECT_NE(f.app().router().window(WindowID::main), nullptr);
}

// Everything here is about the identity of the actions. A menu that removed its lines and added
// new ones would look the same but drop the highlight, and Return would then do nothing.
TEST(MenuBarMenu, AnOpenMenuKeepsItsKeyboardHighlightThroughItsUpdates)
{
    TrayFixture f;
    AppModel &model = f.app().model();
    ASSERT_TRUE(model.locations().addScanRoots({f.location()}).empty());
    MenuBarMenu menu(MenuBarMenu::Model{model.locations(), model.scans(), model.totals(), model.history()},
        f.app().router(),
        f.app().commands(),
        [] {
            return testNow;
        });
    // Runs the event loop until the location's check has answered. Before that there is no usable
    // location and Scan Now is disabled.
    ASSERT_TRUE(QTest::qWaitFor([&] {
        return !model.locations().usableScanRoots().empty();
    }));
    settle();
    menu.popup(QPoint(20, 20));
    settle();
    ASSERT_TRUE(menu.isVisible());

    // The highlight on Scan Now stays on its line when the line turns into Stop Scan.
    QAction *line = actionNamed(menu, QStringLiteral("menuBarScanNow"));
    ASSERT_NE(line, nullptr);
    menu.setActiveAction(line);
    // The scan of an empty folder may end within a turn of the event loop: the menu's refresh runs at once.
    model.scans().startScan();
    ASSERT_TRUE(model.scans().scanState().isScanning());
    menu.rebuild();
    // The same pointer under a new text and object name: the line was changed in place. The
    // pointer taken before the scan is therefore still good for the Return key at the end.
    EXPECT_EQ(menu.activeAction(), line);
    EXPECT_EQ(line->text(), QStringLiteral("Stop Scan"));
    EXPECT_EQ(line->objectName(), QStringLiteral("menuBarStopScan"));

    // Changes of what the menu shows during the scan keep the lines and the highlight, on Quit too.
    QAction *quit = f.app().commands().quit();
    menu.setActiveAction(quit);
    // Comparing this list later checks both that the action objects are the same and that their
    // order is unchanged.
    const QList<QAction *> lines = menu.actions();
    // The two edits set opposite values, so at least one of them is a real change whatever the
    // setting was before.
    for (const bool dryRun : {true, false}) {
        AppModelTestAccess::editSettings(model, [dryRun](AppSettings &settings) {
            settings.dryRun = dryRun;
        });
        settle();
        EXPECT_EQ(menu.actions(), lines);
        EXPECT_EQ(menu.activeAction(), quit);
    }

    // Return on the highlighted Stop Scan ends the scan.
    if (model.scans().scanState().isIdle()) {
        // The settle() calls above may have let the scan finish. A new one is started so that
        // Return has something to stop, and the menu is refreshed directly because the scan could
        // end during another turn of the event loop.
        model.scans().startScan();
        menu.rebuild();
    }
    ASSERT_EQ(line->text(), QStringLiteral("Stop Scan"));
    menu.setActiveAction(line);
    QTest::keyClick(&menu, Qt::Key_Return);
    EXPECT_TRUE(model.scans().scanState().isIdle());
    menu.close();
}

TEST(MenuBarExtra, ShownOnlyOutsideTestModeWithTheSettingOnAndATray)
{
    struct Case {
        bool testMode;
        bool setting;
        bool tray;
        bool shown;
    };

    // The first case meets all three conditions, and each of the others breaks exactly one, so a
    // condition that was ignored would show up on its own.
    const Case cases[] = {
        {false, true, true, true},
        {true, true, true, false},
        {false, false, true, false},
        {false, true, false, false},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(MenuBarExtra::shouldShow(c.testMode, c.setting, c.tray), c.shown)
            << c.testMode << c.setting << c.tray;
    }
}

// Quitting on the last closed window is a setting of the whole application. The extra switches it
// off while its icon is shown and must switch it back both when the icon goes and when the extra
// itself is destroyed.
TEST(MenuBarExtra, FollowsTheSettingAndKeepsTheApplicationRunningWhileShown)
{
    TrayFixture f;
    AppModel &model = f.app().model();
    ASSERT_TRUE(model.locations().settings().showMenuBarExtra);
    ASSERT_TRUE(QApplication::quitOnLastWindowClosed());
    {
        // The extra is told that it is not in test mode and that a tray exists, although the
        // application around it is in test mode. The icon can thus be tested on a desktop without
        // a tray.
        MenuBarExtra extra(MenuBarMenu::Model{model.locations(), model.scans(), model.totals(), model.history()},
            f.app().router(),
            f.app().commands(),
            false,
            [] {
                return true;
            });
        ASSERT_NE(extra.trayIcon(), nullptr);
        EXPECT_EQ(extra.trayIcon()->contextMenu(), extra.menu());
        EXPECT_EQ(extra.trayIcon()->toolTip(), QStringLiteral("Quarnel"));
        EXPECT_FALSE(QApplication::quitOnLastWindowClosed());

        AppModelTestAccess::editSettings(model, [](AppSettings &settings) {
            settings.showMenuBarExtra = false;
        });
        // No settle() comes before this: the icon follows the setting within the edit itself.
        EXPECT_EQ(extra.trayIcon(), nullptr);
        EXPECT_TRUE(QApplication::quitOnLastWindowClosed());
        AppModelTestAccess::editSettings(model, [](AppSettings &settings) {
            settings.showMenuBarExtra = true;
        });
        EXPECT_NE(extra.trayIcon(), nullptr);
    }
    // The extra was destroyed with its icon shown, so this checks that its destructor restores the
    // behaviour.
    EXPECT_TRUE(QApplication::quitOnLastWindowClosed());

    // The application's own extra: none in test mode.
    ASSERT_NE(f.app().menuBarExtra(), nullptr);
    EXPECT_EQ(f.app().menuBarExtra()->trayIcon(), nullptr);
}

TEST(MenuBarMenu, StatusLinesAreReadInEveryPaletteThoughTheyDoNothing)
{
    for (const auto &[name, palette] : {std::pair<const char *, QPalette>{"light", lightPalette()},
             {"KDE Breeze Dark", breezeDarkPalette()},
             {"GNOME Adwaita dark", adwaitaDarkPalette()}}) {
        // Set before the application and the menu are built, so both start out with this palette,
        // and declared first so that it outlives them in each round.
        ScopedPalette scope(palette);
        TrayFixture f;
        AppModel &model = f.app().model();
        MenuBarMenu menu(MenuBarMenu::Model{model.locations(), model.scans(), model.totals(), model.history()},
            f.app().router(),
            f.app().commands(),
            [] {
                return testNow;
            });
        menu.popup(QPoint(0, 0));
        settle();
        QAction *status = menu.actions().first();
        ASSERT_EQ(status->text(), QStringLiteral("No scan locations yet")) << name;
        // Disabled items are normally painted in the palette's faint disabled colour, which is why
        // readability needs a test of its own here.
        ASSERT_FALSE(status->isEnabled()) << "a line of information, which nothing can trigger";
        const QImage image = rendered(&menu);
        const QRect line = menu.actionGeometry(status);
        // The item's ground past the end of its text.
        const QColor ground = image.pixelColor(line.right() - 3, line.center().y());
        // The contrast is measured on the painted pixels of this one line against its own
        // background, so it covers what the style really draws and not just the colours in the
        // palette.
        EXPECT_GE(paintedContrast(image, line, ground), Contrast::text)
            << name << " (ground " << ground.name().toStdString() << ")";
        menu.hide();
    }
}
