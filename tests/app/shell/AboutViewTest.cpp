/*
 * Checks what the About window shows: the totals taken from the cleanup log, the version, the
 * links and the header's text colours. A fixture holds a model, a router and a recording
 * workspace. A test appends entries to the log, shows the window, lets the event loop settle and
 * then reads labels by object name. The totals are read on showing, so entries have to be in the
 * log before that, or the window has to be hidden and shown again. The last test goes through a
 * whole QuarnelApp in test mode and its menu command instead.
 */
#include "app/shell/AboutView.h"

#include "app/model/SiteLinks.h"
#include "app/shell/MenuCommands.h"
#include "app/shell/MenuItems.h"
#include "app/shell/QuarnelApp.h"
#include "app/ui/SymbolView.h"
#include "app/ui/WindowRouter.h"
#include "core/store/CleanupLog.h"
#include "tests/app/model/RecordingWorkspace.h"
#include "tests/app/shell/ShellTestSupport.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QLabel>
#include <QPointer>
#include <QTest>

#include <gtest/gtest.h>
#include <optional>

using namespace quarnel;
using namespace quarnel::test;

namespace
{

// A move of the folder with inode `inode`: moves of one inode are one item put back and cleaned again.
CleanupLogEntry trashed(const std::string &path, std::int64_t bytes, double daysBefore, std::uint64_t inode)
{
    CleanupLogEntry entry;
    entry.date = daysAgo(daysBefore);
    entry.originalPath = path;
    // Takes what follows the last slash: "/p/a/node_modules" gives
    // "/nowhere/Trash/files/node_modules". A path without a slash is kept whole, because npos + 1
    // wraps to 0.
    entry.trashPath = "/nowhere/Trash/files/" + path.substr(path.rfind('/') + 1);
    entry.bytes = bytes;
    entry.ruleID = "node.node_modules";
    // The first part is fixed at 1, so two entries have the same id exactly when their inodes are
    // equal.
    entry.fileID = FileID{1, inode};
    return entry;
}

class AboutFixture
{
public:
    AboutFixture()
        : m_model(m_base.start({}))
        , m_router()
        , m_reportProblem(m_router, nullptr)
    {
    }

    // The view was given the store, the workspace and the menu item, so it has to go before the
    // members do. QPointer owns nothing, and deleting null does nothing when no view was shown.
    ~AboutFixture() { delete m_view.data(); }

    CleanupLog log() const
    {
        // The view is handed the store and not this object, so entries appended here reach it by
        // way of the file.
        return CleanupLog{m_base.store().directory + "/" + std::string(SettingsStore::logFileName)};
    }

    AboutView &show()
    {
        // QPointer turns null if the view has been destroyed. A later call then builds a new one,
        // and otherwise shows the same one again.
        if (!m_view)
            m_view = new AboutView(m_model->store(), workspace, &m_reportProblem);
        m_view->show();
        // EXPECT rather than ASSERT, which would return without a value from a function that
        // returns a reference.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(m_view));
        settle();
        return *m_view;
    }

    // Null until show() has run; text(), detailShown() and symbol() look through this pointer and
    // need it set.
    AboutView *view() const { return m_view; }

    QString text(const char *name) const { return m_view->findChild<QLabel *>(QString::fromLatin1(name))->text(); }

    // isVisible() is also false while the window itself is hidden, so this says something about
    // the label only after show().
    bool detailShown() const { return m_view->findChild<QLabel *>(QStringLiteral("totalsDetail"))->isVisible(); }

    QString symbol() const { return m_view->findChild<SymbolView *>(QStringLiteral("totalsSymbol"))->symbol(); }

    RecordingWorkspace workspace;

private:
    // Destruction runs upwards from the last member: the menu item goes before its router, and the
    // model before the fixture that started it.
    ModelFixture m_base;
    std::unique_ptr<AppModel> m_model;
    WindowRouter m_router;
    ReportProblemMenuItem m_reportProblem;
    QPointer<AboutView> m_view;
};

} // namespace

TEST(AboutView, AFreshInstallationHasNothingCleanedYet)
{
    AboutFixture f;
    AboutView &view = f.show();
    EXPECT_EQ(view.width(), AboutView::windowWidth);
    EXPECT_EQ(f.symbol(), QStringLiteral("leaf"));
    EXPECT_EQ(f.text("totalsTitle"), QStringLiteral("Nothing cleaned yet"));
    EXPECT_FALSE(f.detailShown());
    EXPECT_EQ(view.stats(), AboutView::Stats{});
}

TEST(AboutView, TotalsCountEachItemOnceWithItsLatestCleaning)
{
    AboutFixture f;
    f.log().append({trashed("/p/a/node_modules", 2'000'000, 3, 10)});
    AboutView &view = f.show();
    EXPECT_EQ(f.symbol(), QStringLiteral("arrow.3.trianglepath"));
    EXPECT_EQ(f.text("totalsTitle"), QStringLiteral("2 MB reclaimed"));
    EXPECT_EQ(f.text("totalsDetail"), QStringLiteral("1 item moved to the Trash so far"));
    // Without closing, the next show() would find the window already visible and the totals would
    // not be read again.
    view.close();

    // Put back and cleaned again: one item, with the bytes of the later cleaning.
    f.log().append({trashed("/p/a/node_modules", 3'000'000, 2, 10)});
    // The pre-increment gives inodes 21 to 24, all different from 10, so these are four further
    // items. The total is 3,000,000 + 4 × 1,000,000 = 7,000,000 bytes in 5 items; the 2,000,000 of
    // the first cleaning drop out.
    std::uint64_t inode = 20;
    for (const char *name : {"b", "c", "d", "e"})
        f.log().append({trashed(std::string("/p/") + name + "/node_modules", 1'000'000, 1, ++inode)});
    f.show();
    EXPECT_EQ(f.view()->stats(), (AboutView::Stats{7'000'000, 5}));
    EXPECT_EQ(f.text("totalsTitle"), QStringLiteral("7 MB reclaimed"));
    EXPECT_EQ(f.text("totalsDetail"), QStringLiteral("5 items moved to the Trash so far"));
}

TEST(AboutView, TheTotalsAreReadWhenShownNotWhenRaised)
{
    AboutFixture f;
    AboutView &view = f.show();
    f.log().append({trashed("/p/a/node_modules", 1000, 1, 10)});
    view.raise();
    view.activateWindow();
    settle();
    // Raising and activating a visible window does not show it anew, so the entry appended
    // meanwhile stays out.
    EXPECT_EQ(f.text("totalsTitle"), QStringLiteral("Nothing cleaned yet"));
    view.hide();
    view.show();
    settle();
    EXPECT_EQ(f.text("totalsTitle"), QStringLiteral("1 KB reclaimed"));
}

TEST(AboutView, AnUnreadableLogCountsAsNothingCleaned)
{
    // A folder cannot be read as a file by any user, root included, which removing read permission
    // would not ensure.
    AboutFixture f;
    makeDirs(f.log().fileURL); // a folder where the file should be
    f.show();
    EXPECT_EQ(f.text("totalsTitle"), QStringLiteral("Nothing cleaned yet"));
}

TEST(AboutView, VersionTaglineAndLinks)
{
    AboutFixture f;
    // The version belongs to the process and is shared with the other tests, so it is saved here
    // and put back after the window is shown. The label still reads 1.4 afterwards, as its text
    // was set by then.
    const QString version = QCoreApplication::applicationVersion();
    QCoreApplication::setApplicationVersion(QString());
    EXPECT_EQ(AboutView::versionText(), QStringLiteral("Version —"));
    QCoreApplication::setApplicationVersion(QStringLiteral("1.4"));
    EXPECT_EQ(AboutView::versionText(), QStringLiteral("Version 1.4"));
    AboutView &view = f.show();
    QCoreApplication::setApplicationVersion(version);
    EXPECT_EQ(f.text("aboutVersion"), QStringLiteral("Version 1.4"));
    EXPECT_EQ(
        f.text("aboutTagline"), QStringLiteral("Reclaim gigabytes from old projects\nwithout deleting source code."));
    EXPECT_EQ(AboutView::glints().size(), 5u);

    auto *site = view.findChild<QAbstractButton *>(QStringLiteral("siteLink"));
    ASSERT_NE(site, nullptr);
    EXPECT_EQ(site->text(), SiteLinks::home().host());
    site->click();
    auto *terms = view.findChild<QAbstractButton *>(QStringLiteral("termsLink"));
    ASSERT_NE(terms, nullptr);
    EXPECT_EQ(terms->text(), QStringLiteral("Terms and License"));
    EXPECT_TRUE(terms->toolTip().contains(SiteLinks::home().host()));
    terms->click();
    // Comparing the whole list also fixes the order of the clicks and rules out further calls.
    EXPECT_EQ(f.workspace.calls,
        (std::vector<RecordingWorkspace::Call>{
            RecordingWorkspace::opened(SiteLinks::home()), RecordingWorkspace::opened(SiteLinks::terms())}));
    // The problem report follows its menu item, disabled here because this router has no "feedback" scene.
    auto *report = view.findChild<QAbstractButton *>(QStringLiteral("reportProblemLink"));
    ASSERT_NE(report, nullptr);
    EXPECT_EQ(report->text(), QStringLiteral("Report a Problem…"));
    EXPECT_FALSE(report->isEnabled());
}

TEST(AboutView, TheHeadersTextsReadOnTheGradientAlikeInLightAndDarkMode)
{
    // Judged against the light window colour, the white texts were darkened to grey and read poorly on the blue.
    std::optional<AboutFixture> f;
    // The callback builds a new fixture and window on each call. The optional lives outside it, so
    // the window outlasts the reference returned.
    expectLabelsReadAlikeOnBrandGradient(
        [&]() -> QWidget & {
            f.reset();
            f.emplace();
            return f->show();
        },
        {"aboutName", "aboutVersion", "aboutTagline"});
}

TEST(AboutView, TheApplicationsAboutItemOpensItAndBringsItToTheFront)
{
    // Declared before the application, so that the variable is restored and the folder removed
    // only after the application is gone.
    TempDir temporary; // test mode's preview store goes under TMPDIR
    ScopedEnv tmpdir{"TMPDIR", temporary.path()};
    QuarnelApp::Options options;
    options.testMode = true;
    options.handleSignals = false;
    QuarnelApp app(options);
    ASSERT_TRUE(app.start());
    QAction *about = app.commands().about();
    ASSERT_TRUE(about->isEnabled());
    about->trigger();
    settle();
    auto *view = qobject_cast<AboutView *>(app.router().window(WindowID::about));
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->windowTitle(), QStringLiteral("About Quarnel"));
    // Its footer's problem report opens "Report a Problem".
    view->findChild<QAbstractButton *>(QStringLiteral("reportProblemLink"))->click();
    settle();
    EXPECT_NE(app.router().window(WindowID::feedback), nullptr);
    about->trigger();
    settle();
    // The same pointer as before: the second trigger reuses the open window.
    EXPECT_EQ(app.router().window(WindowID::about), view);
    app.shutDown();
}
