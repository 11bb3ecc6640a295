/*
 * Tests the dialog that asks for confirmation before a cleanup: its wording, item rows, warnings,
 * keyboard handling and sizing. The parameterized suite calls the static warning builder directly,
 * while the fixture starts a model with three known projects and opens sheets on hand-built
 * pending cleanups. A sheet draws its content from the cleanup passed to its constructor, but
 * confirming goes through the cleanup model, so tests that confirm first store the same cleanup
 * there as pending. Widgets are looked up by object name, which ties these tests to the names set
 * in the sheet. Where a check depends on layout or on a model change, the test calls settle()
 * before reading the result.
 */
#include "app/cleanup/CleanupConfirmSheet.h"

#include "app/cleanup/SheetLayout.h"
#include "app/ui/ArtifactTag.h"
#include "app/ui/ElidedLabel.h"
#include "app/ui/FocusOrder.h"
#include "app/ui/SymbolView.h"
#include "tests/app/cleanup/SheetTestSupport.h"

#include <QApplication>
#include <QBoxLayout>
#include <QHelpEvent>
#include <QSignalSpy>
#include <QTest>
#include <QToolTip>

#include <gtest/gtest.h>
#include <set>

using namespace quarnel;
using namespace quarnel::test;

namespace
{

// The warning shows just the last path component, so the project at "/work/api" is expected to
// appear as "api".
Project namedProject(const std::string &name)
{
    return makeProject("/work/" + name, {Ecosystem::node});
}

// One row of the table: the project names in order, the activity window in days, and the exact
// sentence expected from them.
struct WarningCase {
    std::vector<std::string> names;
    std::int64_t days;
    const char *expected;
};

class ActiveProjectsWarning : public testing::TestWithParam<WarningCase>
{
};

// Needs neither a sheet nor a model. The builder names whatever projects it is given, in the given
// order; deciding which projects count as active happens before it is called.
TEST_P(ActiveProjectsWarning, NamesUpToThreeProjectsAndTheWindow)
{
    std::vector<Project> projects;
    for (const std::string &name : GetParam().names)
        projects.push_back(namedProject(name));
    EXPECT_EQ(str(CleanupConfirmSheet::activeProjectsWarning(projects, GetParam().days)), GetParam().expected);
}

// The rows cover the points where the sentence changes. One day reads "the last day", more read
// "the last N days"; one project takes "was" and "it", several take "were" and "them". Past three
// names the rest become a number: four projects give 4 - 3 = "1 more", six give "3 more".
INSTANTIATE_TEST_SUITE_P(Cases,
    ActiveProjectsWarning,
    testing::Values(
        WarningCase{{"api"},
            1,
            "api was active within the last day. You'll need to reinstall or rebuild before working on it again."},
        WarningCase{{"api"},
            2,
            "api was active within the last 2 days. You'll need to reinstall or rebuild before working on it again."},
        WarningCase{{"a", "b"},
            7,
            "a and b were active within the last 7 days. You'll need to reinstall or rebuild before working on them "
            "again."},
        WarningCase{{"a", "b", "c"},
            1,
            "a, b, and c were active within the last day. You'll need to reinstall or rebuild before working on them "
            "again."},
        WarningCase{{"a", "b", "c", "d"},
            7,
            "a, b, c, and 1 more were active within the last 7 days. You'll need to reinstall or rebuild before "
            "working on them again."},
        WarningCase{{"a", "b", "c", "d", "e", "f"},
            30,
            "a, b, c, and 3 more were active within the last 30 days. You'll need to reinstall or rebuild before "
            "working on them again."}));

// Builds a plan item from an artifact and the project it belongs to. The project's path travels
// with the item and is what ties it back to a project when activity is looked up.
CleanupItem itemOf(const Project &project, const Artifact &artifact)
{
    return CleanupItem{artifact, project.path, project.scanRoot};
}

// A model whose last scan knows three projects of the fixture's location: "api" and "web" active, "old" inactive.
class ConfirmSheetFixture : public testing::Test
{
protected:
    // Gives the four artifacts different Git states: 3 tracked files, a known count of 0, unknown
    // tracking, and nothing set. One of them also has no size. The last argument of makeProject is
    // the age of the last activity in days, so 1 and 2 fall inside the 7-day window the warnings
    // mention and 60 falls outside it.
    void SetUp() override
    {
        const std::string root = m_fixture.root();
        Artifact apiModules = makeArtifact(root + "/api/node_modules", "node.node_modules", 3'000'000);
        apiModules.trackedFiles = 3;
        Artifact apiCache = makeArtifact(root + "/api/.next", "node.next", std::nullopt);
        apiCache.trackedFiles = 0;
        Artifact webModules = makeArtifact(root + "/web/node_modules", "node.node_modules", 1'500'000);
        webModules.gitTrackingUnknown = true;
        Artifact oldModules = makeArtifact(root + "/old/node_modules", "node.node_modules", 500'000);
        // The order matters: tests address artifacts[0] as .next and artifacts[1] as node_modules.
        api = makeProject(root + "/api", {Ecosystem::node}, {apiCache, apiModules}, 1);
        web = makeProject(root + "/web", {Ecosystem::node}, {webModules}, 2);
        old = makeProject(root + "/old", {Ecosystem::node}, {oldModules}, 60);
        m_model = m_fixture.start({api, web, old});
    }

    AppModel &model() { return *m_model; }

    // The title is fixed text and is not derived from the items. With fullPending it says 3 while
    // the plan holds 4, which shows that the sheet prints the title as given and counts the items
    // itself for the total line.
    PendingCleanup pending(std::vector<CleanupItem> items, bool dryRun, std::string id = "PENDING-1")
    {
        return PendingCleanup{std::move(id), "Clean 3 selected item(s)", CleanupPlan{std::move(items)}, dryRun, {}};
    }

    // The order here is the row order expected in the list: 0 is api/.next, 1 is api/node_modules,
    // 2 is web/node_modules and 3 is old/node_modules.
    PendingCleanup fullPending(bool dryRun)
    {
        return pending({itemOf(api, api.artifacts[0]),
                           itemOf(api, api.artifacts[1]),
                           itemOf(web, web.artifacts[0]),
                           itemOf(old, old.artifacts[0])},
            dryRun);
    }

    // Members are destroyed in reverse order of declaration, so the model goes away before the
    // fixture that started it. Keep m_fixture first.
    ModelFixture m_fixture;
    std::unique_ptr<AppModel> m_model;
    Project api;
    Project web;
    Project old;
};

// The mode is stored in the pending cleanup when it is made. A settings change afterwards must not
// turn a simulation into a real move, nor the other way round, so both directions are tried with
// the setting reversed.
TEST_F(ConfirmSheetFixture, NoticeAndButtonFollowThePendingCleanupNotTheSetting)
{
    for (const bool dryRun : {false, true}) {
        AppModelTestAccess::editSettings(model(), [dryRun](AppSettings &settings) {
            settings.dryRun = !dryRun; // the setting says the opposite by now
        });
        model().cleanup().setPendingCleanup(fullPending(dryRun));
        CleanupConfirmSheet sheet(model().locations(), model().cleanup(), *model().cleanup().pendingCleanup());
        auto *notice = child<SymbolLabel>(&sheet, "modeNotice");
        auto *confirm = child<QPushButton>(&sheet, "confirmButton");
        ASSERT_TRUE(notice && confirm);
        if (dryRun) {
            EXPECT_EQ(shownText(notice), "Dry run is on. Every safety check runs, but nothing is moved.");
            EXPECT_EQ(str(notice->symbolView()->symbol()), "eye");
            EXPECT_EQ(notice->symbolView()->color(), DynamicColor(SemanticColor::orange));
            EXPECT_EQ(str(confirm->text()), "Simulate");
        } else {
            EXPECT_EQ(shownText(notice),
                "These items will be moved to the Trash. You can put them back from Cleanup History until you empty "
                "the Trash.");
            EXPECT_EQ(str(notice->symbolView()->symbol()), "trash");
            EXPECT_EQ(str(confirm->text()), "Move to Trash");
        }
        EXPECT_TRUE(confirm->isDefault());
        EXPECT_TRUE(confirm->isEnabled());
    }
}

TEST_F(ConfirmSheetFixture, ListsEveryItemWithItsTagsReasonAndSizeAndWarnsPerItem)
{
    // The cleanup is passed straight to the sheet and never stored in the model, which is enough
    // here because only the displayed content is checked.
    CleanupConfirmSheet sheet(model().locations(), model().cleanup(), fullPending(false));
    EXPECT_EQ(str(child<ElidedLabel>(&sheet, "title")->text()), "Clean 3 selected item(s)");

    auto *list = child<CleanupItemList>(&sheet, "itemList");
    ASSERT_TRUE(list);
    const std::string root = PathUtil::abbreviatingWithTilde(m_fixture.root());
    // Stops the test before row() and item() are used with indexes that may not exist.
    ASSERT_EQ(list->count(), 4);
    // An item with 0 tracked files shows no tag; an unsized one shows 0 bytes.
    EXPECT_EQ(rowTexts(list),
        (std::vector<std::string>{root + "/api/.next | " + api.artifacts[0].rule()->reason + " | Zero KB",
            root + "/api/node_modules | " + api.artifacts[1].rule()->reason + " | 3 MB",
            root + "/web/node_modules | " + web.artifacts[0].rule()->reason + " | 1.5 MB",
            root + "/old/node_modules | " + old.artifacts[0].rule()->reason + " | 500 KB"}));
    // Makes sure the root really was abbreviated; otherwise the row comparison above would pass
    // with plain absolute paths too.
    EXPECT_TRUE(root.starts_with("~/"));
    EXPECT_FALSE(list->row(0).tracked);
    EXPECT_TRUE(list->row(1).tracked);
    EXPECT_FALSE(list->row(1).trackingUnknown);
    EXPECT_TRUE(list->row(2).trackingUnknown);
    EXPECT_FALSE(list->row(3).tracked || list->row(3).trackingUnknown);
    EXPECT_TRUE(
        str(list->item(1)->data(Qt::AccessibleTextRole).toString()).find("Tracked by Git") != std::string::npos);

    // Counts items, not files: api/node_modules has 3 tracked files but adds 1, and api/.next with
    // its 0 files adds nothing.
    EXPECT_EQ(shownText(child<SymbolLabel>(&sheet, "trackedFilesWarning")),
        "1 item(s) contain files committed to Git. They'll show up as deleted in git status until regenerated.");
    EXPECT_EQ(shownText(child<SymbolLabel>(&sheet, "unknownTrackingWarning")),
        "1 item(s) are in a Git repository whose index Quarnel couldn't read. Check git status before emptying the "
        "Trash.");
    // The backtick spans are code.
    EXPECT_NE(str(child<SymbolLabel>(&sheet, "trackedFilesWarning")->label()->text()).find("git status</code>"),
        std::string::npos);
    // Two items of api name it once; old is inactive.
    auto *active = child<SymbolLabel>(&sheet, "activeProjectsWarning");
    // isHidden() is used because the sheet is never shown here. isVisible() would be false for any
    // child of an unshown window, whether or not the sheet had hidden it.
    EXPECT_FALSE(active->isHidden());
    EXPECT_EQ(shownText(active),
        "api and web were active within the last 7 days. You'll need to reinstall or rebuild before working on them "
        "again.");
    // Sizes use decimal units and the unsized item adds nothing: 0 + 3,000,000 + 1,500,000 +
    // 500,000 = 5,000,000 bytes, shown as 5 MB.
    EXPECT_EQ(shownText(child<QLabel>(&sheet, "total")), "Total: 5 MB in 4 item(s)");
    EXPECT_NE(str(child<QLabel>(&sheet, "total")->text()).find("<b>5 MB</b>"), std::string::npos);
}

TEST_F(ConfirmSheetFixture, RowTooltipsGiveTheWholePathAndExplainTheTags)
{
    model().cleanup().setPendingCleanup(fullPending(false));
    CleanupConfirmSheet sheet(model().locations(), model().cleanup(), *model().cleanup().pendingCleanup());
    sheet.show();
    settle();
    auto *list = child<CleanupItemList>(&sheet, "itemList");
    // Across the row of api/node_modules (path, "Tracked by Git"), then of web/node_modules ("Git status unknown").
    std::set<std::string> tips;
    // Sweeps the pointer position across the row instead of hard-coding where the path and the tag
    // are drawn, which depends on the font and the text width. The help events go directly to the
    // viewport, so there is no hover delay to wait for, and the set keeps one copy of each text
    // met in the 3-pixel steps.
    for (const int row : {1, 2}) {
        const QRect rect = list->visualRect(list->model()->index(row, 0));
        for (int x = rect.left() + 2; x < rect.right(); x += 3) {
            const QPoint at(x, rect.top() + 12);
            QHelpEvent event(QEvent::ToolTip, at, list->viewport()->mapToGlobal(at));
            QCoreApplication::sendEvent(list->viewport(), &event);
            tips.insert(str(QTextDocumentFragment::fromHtml(QToolTip::text()).toPlainText()));
        }
    }
    // The tooltip belongs to the application and not to the sheet, so it is closed here to keep it
    // from lasting into the next test.
    QToolTip::hideText();
    const std::string root = PathUtil::abbreviatingWithTilde(m_fixture.root());
    EXPECT_TRUE(tips.contains(root + "/api/node_modules\n" + api.artifacts[1].rule()->reason));
    EXPECT_TRUE(tips.contains(str(ArtifactTag::help(ArtifactTag::Kind::gitTracked))));
    EXPECT_TRUE(tips.contains(str(ArtifactTag::help(ArtifactTag::Kind::gitUnknown))));
    EXPECT_EQ(str(ArtifactTag::help(ArtifactTag::Kind::gitTracked)),
        "Contains files committed to Git. Cleaning it shows up as deletions in git status.");
}

// The activity warning depends on the model's known projects: "gone" was active 0 days ago but is
// not among them, so it is not named. That label exists and is merely hidden, because a settings
// change can bring it up later. The two Git warnings depend on the sheet's own items and are not
// created at all when no item calls for them.
TEST_F(ConfirmSheetFixture, WithoutActiveKnownOrTrackedItemsNoWarningShows)
{
    // An item of a project no longer known, and one of an inactive project.
    Project gone = makeProject(m_fixture.root() + "/gone",
        {Ecosystem::node},
        {makeArtifact(m_fixture.root() + "/gone/node_modules", "node.node_modules", 10)},
        0);
    CleanupConfirmSheet sheet(model().locations(),
        model().cleanup(),
        pending({itemOf(gone, gone.artifacts[0]), itemOf(old, old.artifacts[0])}, false));
    EXPECT_TRUE(child<SymbolLabel>(&sheet, "activeProjectsWarning")->isHidden());
    EXPECT_FALSE(child<SymbolLabel>(&sheet, "trackedFilesWarning"));
    EXPECT_FALSE(child<SymbolLabel>(&sheet, "unknownTrackingWarning"));
}

// An open sheet must update its warning when the settings change. The project "old" was last
// active 60 days ago: outside the 7-day window at first, inside once the window becomes 90 days.
TEST_F(ConfirmSheetFixture, FollowsTheActivitySettings)
{
    CleanupConfirmSheet sheet(model().locations(), model().cleanup(), pending({itemOf(old, old.artifacts[0])}, false));
    auto *active = child<SymbolLabel>(&sheet, "activeProjectsWarning");
    EXPECT_TRUE(active->isHidden());
    AppModelTestAccess::editSettings(model(), [](AppSettings &settings) {
        settings.activity = ActivitySettings(90, 120, ActivitySource::gitActivity);
    });
    settle();
    EXPECT_FALSE(active->isHidden());
    EXPECT_EQ(shownText(active),
        "old was active within the last 90 days. You'll need to reinstall or rebuild before working on it again.");
}

TEST_F(ConfirmSheetFixture, EscapeAndCancelOnlyRejectTheSheet)
{
    model().cleanup().setPendingCleanup(fullPending(false));
    const auto keep = model().cleanup().pendingCleanup();
    // A new sheet is built for each way of closing, since the previous one has already finished.
    for (const bool escape : {true, false}) {
        CleanupConfirmSheet sheet(model().locations(), model().cleanup(), *keep);
        sheet.show();
        QSignalSpy finished(&sheet, &QDialog::finished);
        if (escape)
            QTest::keyClick(&sheet, Qt::Key_Escape);
        else
            child<QPushButton>(&sheet, "cancelButton")->click();
        ASSERT_EQ(finished.count(), 1);
        EXPECT_EQ(finished.at(0).at(0).toInt(), QDialog::Rejected);
        // Clearing the pending cleanup is the presenter's part; the sheet started nothing.
        EXPECT_EQ(model().cleanup().pendingCleanup(), keep);
        EXPECT_FALSE(model().cleanup().isCleaning());
    }
}

TEST_F(ConfirmSheetFixture, ReturnConfirmsOnceAndTheButtonStaysDisabledWhileCleaning)
{
    // The folders do not exist: the cleanup skips them, which is all this test needs of it.
    model().cleanup().setPendingCleanup(fullPending(false));
    CleanupConfirmSheet sheet(model().locations(), model().cleanup(), *model().cleanup().pendingCleanup());
    sheet.show();
    // Both spies are set up before the key press because cleaning starts within it: isCleaning()
    // is already true on return from keyClick.
    QSignalSpy cleaning(&model().cleanup(), &CleanupModel::isCleaningChanged);
    QSignalSpy finished(&model().cleanup(), &CleanupModel::finishedCleanupChanged);
    // With the focus on the item list, no button has it: Return confirms.
    sheet.activateWindow();
    // QApplication::focusWidget() returns null while no window of the application is active, so
    // the key press below needs this wait to succeed.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&sheet));
    child<QWidget>(&sheet, "itemList")->setFocus(Qt::TabFocusReason);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    EXPECT_TRUE(model().cleanup().isCleaning());
    // Confirming takes the pending cleanup out of the model at once, before the work is done,
    // which leaves nothing for a second confirmation to start.
    EXPECT_FALSE(model().cleanup().pendingCleanup());
    auto *confirm = child<QPushButton>(&sheet, "confirmButton");
    EXPECT_FALSE(confirm->isEnabled());
    // Tries to confirm again by key and by click. click() does nothing on a disabled button; the
    // signal counts below would reveal a second run.
    QTest::keyClick(&sheet, Qt::Key_Return);
    confirm->click();
    // The count is checked first because wait() returns true just for a new emission. If the
    // signal had already arrived, waiting would run into the 30-second timeout.
    ASSERT_TRUE(finished.count() > 0 || finished.wait(30000));
    settle();
    EXPECT_EQ(finished.count(), 1);
    EXPECT_EQ(cleaning.count(), 2); // on, then off: one cleanup
    ASSERT_TRUE(model().cleanup().finishedCleanup());
    // Skipped items are reported as well, so the four items give four outcomes although no folder
    // was there to move.
    EXPECT_EQ(model().cleanup().finishedCleanup()->report.outcomes.size(), 4u);
    EXPECT_FALSE(model().cleanup().isCleaning());
    // Still disabled: this sheet's cleanup is gone, and a new one is another sheet's.
    EXPECT_FALSE(confirm->isEnabled());
}

TEST_F(ConfirmSheetFixture, TabReachesCancelAndReturnOnItCancelsWithoutMovingAnything)
{
    installVisualFocusOrder();
    model().cleanup().setPendingCleanup(fullPending(false));
    const auto keep = model().cleanup().pendingCleanup();
    CleanupConfirmSheet sheet(model().locations(), model().cleanup(), *keep);
    sheet.show();
    sheet.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&sheet));
    auto *confirm = child<QPushButton>(&sheet, "confirmButton");
    auto *cancel = child<QPushButton>(&sheet, "cancelButton");
    // The confirm button holds the focus when the sheet opens, so the first Tab wraps round to the
    // list.
    ASSERT_EQ(QApplication::focusWidget(), confirm);

    // Tab goes round every control in the order they are drawn: the list, Cancel, the confirm button.
    QStringList chain;
    // Six Tabs make two full rounds of three controls. The second half must equal the first, which
    // shows that the focus neither leaves the cycle nor gets stuck in it.
    for (int i = 0; i < 6; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        chain << QApplication::focusWidget()->objectName();
    }
    EXPECT_EQ(chain.mid(0, 3),
        (QStringList{QStringLiteral("itemList"), QStringLiteral("cancelButton"), QStringLiteral("confirmButton")}))
        << chain.join(QLatin1Char(' ')).toStdString();
    EXPECT_EQ(chain.mid(3), chain.mid(0, 3));

    // The focus is back on the confirm button by now, so two Tabs should reach Cancel. The limit
    // of 6 lets a broken order fail at the assertion below instead of looping forever.
    for (int i = 0; i < 6 && QApplication::focusWidget() != cancel; ++i)
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), cancel);
    QSignalSpy finished(&sheet, &QDialog::finished);
    // Return on the focused Cancel button must trigger Cancel and not the default button, which
    // would start the cleanup.
    QTest::keyClick(cancel, Qt::Key_Return);
    ASSERT_EQ(finished.count(), 1);
    EXPECT_EQ(finished.at(0).at(0).toInt(), QDialog::Rejected);
    EXPECT_FALSE(model().cleanup().isCleaning());
    EXPECT_EQ(model().cleanup().pendingCleanup(), keep);
    EXPECT_FALSE(model().cleanup().finishedCleanup());
}

// The sheet is built for "PENDING-1" and the model then moves on to "PENDING-2". Confirming the
// old sheet would run a plan the user is not looking at, so its button must be disabled and Return
// must leave the newer cleanup pending.
TEST_F(ConfirmSheetFixture, AStaleSheetNeverConfirmsAnotherCleanup)
{
    model().cleanup().setPendingCleanup(fullPending(false));
    CleanupConfirmSheet sheet(model().locations(), model().cleanup(), *model().cleanup().pendingCleanup());
    model().cleanup().setPendingCleanup(pending({itemOf(old, old.artifacts[0])}, false, "PENDING-2"));
    settle();
    auto *confirm = child<QPushButton>(&sheet, "confirmButton");
    EXPECT_FALSE(confirm->isEnabled());
    QTest::keyClick(&sheet, Qt::Key_Return);
    EXPECT_FALSE(model().cleanup().isCleaning());
    EXPECT_EQ(model().cleanup().pendingCleanup()->id, "PENDING-2");
}

// First pins the size for short content at exactly 640 x 480, then fills the sheet with long text:
// the width must stay at 640 and the height must grow.
TEST_F(ConfirmSheetFixture, KeepsItsSizeAsMinimumAndGrowsForWrappedNotices)
{
    {
        CleanupConfirmSheet sheet(
            model().locations(), model().cleanup(), pending({itemOf(old, old.artifacts[0])}, false));
        sheet.show();
        settle();
        EXPECT_EQ(sheet.size(), QSize(640, 480));
    }
    std::vector<Project> projects;
    std::vector<CleanupItem> items;
    for (int i = 0; i < 4; ++i) {
        const std::string path = m_fixture.root() + "/a-project-with-a-rather-long-name-number-" + std::to_string(i);
        Artifact artifact = makeArtifact(path + "/node_modules", "node.node_modules", 100);
        // Setting both Git states on the same artifact brings up both Git warnings together, so
        // all four notices compete for height.
        artifact.trackedFiles = 1;
        artifact.gitTrackingUnknown = true;
        projects.push_back(makeProject(path, {Ecosystem::node}, {artifact}, 0));
        items.push_back(itemOf(projects.back(), artifact));
    }
    // The activity warning names projects the model knows, so without this step it would stay
    // hidden and take no space.
    AppModelTestAccess::setProjects(model(), projects);
    PendingCleanup long_ = pending(items, true);
    // 601 characters with a single space: far too wide for one line, so the title has to be
    // elided.
    long_.title = std::string(300, 'x') + " " + std::string(300, 'y');
    CleanupConfirmSheet sheet(model().locations(), model().cleanup(), long_);
    sheet.show();
    settle();
    // The cast is unchecked and relies on the sheet's top-level layout being a QBoxLayout.
    auto *layout = static_cast<QBoxLayout *>(sheet.layout());
    EXPECT_EQ(sheet.width(), 640);
    EXPECT_GT(sheet.height(), 480);
    EXPECT_GE(sheet.height(), SheetLayout::minimumHeightForWidth(layout, sheet.width()));
    for (const char *name : {"modeNotice", "activeProjectsWarning", "trackedFilesWarning", "unknownTrackingWarning"}) {
        auto *notice = child<SymbolLabel>(&sheet, name);
        ASSERT_TRUE(notice) << name;
        // A notice lower than its heightForWidth() would have its wrapped text cut off.
        EXPECT_GE(notice->height(), notice->heightForWidth(notice->width())) << name;
    }
    // The title stays on one line, cut in the middle, whole in its tooltip.
    auto *title = child<ElidedLabel>(&sheet, "title");
    EXPECT_TRUE(title->isElided());
    EXPECT_EQ(str(title->text()), long_.title);
    // In a sheet 640 pixels wide the title's right edge may be at 620 at most, so a long title
    // does not run into the margin.
    EXPECT_LE(title->geometry().right(), sheet.width() - 20);
    // The list must keep a usable height; the room for the notices has to come from a taller
    // sheet, not from squeezing the rows.
    EXPECT_GE(child<CleanupItemList>(&sheet, "itemList")->height(), 220);
}

// Folder names may contain characters that look like markup. "<b>" and "&" must reach the title,
// the row and the warning unchanged instead of being read as HTML.
TEST_F(ConfirmSheetFixture, VerbatimPathsAndTitle)
{
    const std::string path = m_fixture.root() + "/<b>x&y";
    Artifact artifact = makeArtifact(path + "/node_modules", "node.node_modules", 100);
    Project odd = makeProject(path, {Ecosystem::node}, {artifact}, 1);
    AppModelTestAccess::setProjects(model(), {odd});
    PendingCleanup cleanup = pending({itemOf(odd, artifact)}, false);
    cleanup.title = "Clean <b>x&y";
    CleanupConfirmSheet sheet(model().locations(), model().cleanup(), cleanup);
    sheet.show();
    settle();
    // shownText() is what is actually drawn. This title is short enough to need no eliding, so it
    // must match in full.
    EXPECT_EQ(str(child<ElidedLabel>(&sheet, "title")->shownText()), "Clean <b>x&y");
    EXPECT_TRUE(str(child<CleanupItemList>(&sheet, "itemList")->row(0).path).ends_with("/<b>x&y/node_modules"));
    EXPECT_EQ(shownText(child<SymbolLabel>(&sheet, "activeProjectsWarning")),
        "<b>x&y was active within the last 7 days. You'll need to reinstall or rebuild before working on it again.");
    // The format is set explicitly because this sentence contains project names. The tracked-files
    // warning, by contrast, is built from fixed wording and a count, and uses markup for its code
    // spans.
    EXPECT_EQ(child<SymbolLabel>(&sheet, "activeProjectsWarning")->label()->textFormat(), Qt::PlainText);
}

} // namespace
