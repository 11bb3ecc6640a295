/*
 * Checks the sheet shown after a cleanup, first through its static helpers and then as a real
 * widget. The plain tests hand made-up input to the height, reason, summary and size functions,
 * which need no window or model. The fixture tests build the sheet over a model that starts with
 * one known project, look up child widgets by object name and compare what they show. A widget
 * that doesn't apply is expected to be absent, not just hidden or disabled, so many checks expect
 * a null lookup. The buttons for history and feedback stay disabled until the router has a scene
 * for them.
 */
#include "app/cleanup/CleanupResultSheet.h"

#include "app/ui/AppFont.h"
#include "app/ui/ElidedLabel.h"
#include "core/base/Environment.h"
#include "tests/app/cleanup/SheetTestSupport.h"
#include "tests/app/model/RecordingWorkspace.h"

#include <QApplication>
#include <QClipboard>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

using namespace quarnel;
using namespace quarnel::test;

namespace
{

using Status = CleanupOutcome::Status;

// Copies the artifact into the item, so changing the project afterwards leaves the outcome as it
// was. at() throws for an index the project doesn't have. The last two fields start as no log
// error and a confirmed move; tests that need otherwise set them on the result.
CleanupOutcome outcome(const Project &project, std::size_t artifact, Status status)
{
    return CleanupOutcome{CleanupItem{project.artifacts.at(artifact), project.path, project.scanRoot},
        std::move(status),
        std::nullopt,
        false};
}

// One combination of the flags that change the height, with the total expected for it. A dry run
// with nothing else takes 280; a real run adds 64, problems add 160 and unconfirmed moves add 140,
// so a real run with both is 280 + 64 + 160 + 140 = 644.
struct HeightCase {
    bool dryRun;
    bool problems;
    bool unconfirmed;
    int height;
};

class ResultFrameHeight : public testing::TestWithParam<HeightCase>
{
};

TEST_P(ResultFrameHeight, AddsItsThreeTerms)
{
    const Project project = makeProject("/w/p",
        {Ecosystem::node},
        {makeArtifact("/w/p/a", "node.node_modules", 1), makeArtifact("/w/p/b", "node.node_modules", 1)});
    CleanupReport report;
    report.dryRun = GetParam().dryRun;
    CleanupOutcome moved = outcome(project, 0, report.dryRun ? Status::wouldTrash() : Status::trashed("/t/a"));
    moved.unconfirmed = GetParam().unconfirmed;
    report.outcomes.push_back(moved);
    if (GetParam().problems)
        report.outcomes.push_back(outcome(project, 1, Status::skipped(SafetyViolation::missing)));
    EXPECT_EQ(CleanupResultSheet::frameHeight(report), GetParam().height);
}

INSTANTIATE_TEST_SUITE_P(Cases,
    ResultFrameHeight,
    testing::Values(HeightCase{true, false, false, 280},
        HeightCase{false, false, false, 344},
        HeightCase{true, true, false, 440},
        HeightCase{false, true, false, 504},
        HeightCase{false, true, true, 644},
        HeightCase{false, false, true, 484}));

TEST(ResultTexts, OutcomeReasonBySatus)
{
    const Project project = makeProject("/w/p", {Ecosystem::node}, {makeArtifact("/w/p/a", "node.node_modules", 1)});
    EXPECT_EQ(str(CleanupResultSheet::outcomeReason(outcome(project, 0, Status::skipped(SafetyViolation::isSymlink)))),
        "Skipped for safety: Is a symbolic link");
    EXPECT_EQ(
        str(CleanupResultSheet::outcomeReason(outcome(project, 0, Status::skipped(SafetyViolation::identityChanged)))),
        "Skipped for safety: Was replaced since the scan");
    // The angle brackets must come through unchanged: the reason is plain text, and this function
    // does no escaping.
    EXPECT_EQ(str(CleanupResultSheet::outcomeReason(outcome(project, 0, Status::failed("Disk full <b>")))),
        "Failed: Disk full <b>");
    EXPECT_TRUE(CleanupResultSheet::outcomeReason(outcome(project, 0, Status::trashed("/t/a"))).isEmpty());
    EXPECT_TRUE(CleanupResultSheet::outcomeReason(outcome(project, 0, Status::wouldTrash())).isEmpty());
}

// The home folder is replaced only where it stands as the complete start of a path. "/home/meow"
// and "/home/me.old" go on with more of a name, and in "/srv/home/me/a" the match begins inside a
// longer path, so these stay. Quotes, brackets and the full stop that ends a sentence do bound a
// match, and a slash at the end of the home value is ignored. With "/" as home the text stays as
// it is.
TEST(ResultTexts, PathsUnderTheHomeFolderAreWrittenWithATilde)
{
    struct Case {
        const char *text;
        const char *home;
        const char *shown;
    };

    for (const Case &c : {
             Case{"links to /home/me/no-such/Trash, which doesn't exist",
                 "/home/me",
                 "links to ~/no-such/Trash, which doesn't exist"},
             Case{"/home/me", "/home/me/", "~"},
             Case{"Nothing at /home/me.", "/home/me", "Nothing at ~."},
             Case{"'/home/me/a' and (/home/me/b)", "/home/me", "'~/a' and (~/b)"},
             Case{"/home/meow/a and /home/me.old/b", "/home/me", "/home/meow/a and /home/me.old/b"},
             Case{"/srv/home/me/a", "/home/me", "/srv/home/me/a"},
             Case{"/home/me/a", "/", "/home/me/a"},
             Case{"/home/me/a", "", "/home/me/a"},
         }) {
        EXPECT_EQ(
            str(CleanupResultSheet::withHomeAbbreviated(QString::fromUtf8(c.text), QString::fromUtf8(c.home))), c.shown)
            << c.text << " in " << c.home;
    }
}

TEST(ResultTexts, SummaryCountsTheSucceededItems)
{
    const Project project = makeProject("/w/p",
        {Ecosystem::node},
        {makeArtifact("/w/p/a", "node.node_modules", 1),
            makeArtifact("/w/p/b", "node.node_modules", 1),
            makeArtifact("/w/p/c", "node.node_modules", 1)});
    CleanupReport dry{true,
        {outcome(project, 0, Status::wouldTrash()),
            outcome(project, 1, Status::wouldTrash()),
            outcome(project, 2, Status::wouldTrash())}};
    EXPECT_EQ(str(CleanupResultSheet::summaryText(dry)),
        "3 item(s) passed all safety checks. Turn off dry run in Settings to clean for real.");
    // A move counts as done even when no path in the Trash came back with it, so
    // trashed(std::nullopt) is counted and only the failed item isn't: 2 of 3.
    CleanupReport real{false,
        {outcome(project, 0, Status::trashed("/t/a")),
            outcome(project, 1, Status::trashed(std::nullopt)),
            outcome(project, 2, Status::failed("no"))}};
    EXPECT_EQ(str(CleanupResultSheet::summaryText(real)), "2 item(s) moved.");
}

TEST(ResultTexts, ProjectSizesBeforeAndAfter)
{
    Project cleaned = makeProject("/w/p",
        {Ecosystem::node},
        {makeArtifact("/w/p/a", "node.node_modules", 4000), makeArtifact("/w/p/b", "node.next", std::nullopt)});
    cleaned.sourceBytes = 1000;
    // Shared bytes belong to the project's size but aren't credited to the move. Before is 1000 of
    // source + 4000 + 500 = 5500, and less the 4000 moved that leaves 1500. The artifact without a
    // size adds nothing.
    cleaned.artifacts[0].size->sharedBytes = 500;
    FinishedCleanup finished{"F", CleanupReport{false, {outcome(cleaned, 0, Status::trashed("/t/a"))}}, cleaned};

    // The project as the model knows it now, without the moved artifact.
    Project now = cleaned;
    // Erased from the copy only, so finished keeps the project as it was. The after size is now
    // the current project's own total, the 1000 of source.
    now.artifacts.erase(now.artifacts.begin());
    auto sizes = CleanupResultSheet::projectSizes(finished, now);
    EXPECT_EQ(sizes.before, 5500);
    EXPECT_EQ(sizes.after, 1000);
    // No longer known: before less the moved bytes.
    sizes = CleanupResultSheet::projectSizes(finished, std::nullopt);
    EXPECT_EQ(sizes.after, 1500);
    // A dry run never reads the current project.
    finished.report.dryRun = true;
    finished.report.outcomes[0].status = Status::wouldTrash();
    // Reading now would give 1000, so 1500 shows that it was ignored and the simulated bytes were
    // taken off the size before.
    EXPECT_EQ(CleanupResultSheet::projectSizes(finished, now).after, 1500);
    // Never below 0 (sizes measured anew before the move can exceed what the scan recorded).
    finished.cleanedProject->artifacts[0].size = ArtifactSize{0, 0, 0};
    finished.cleanedProject->sourceBytes = 0;
    finished.report.outcomes[0].item.artifact.size = ArtifactSize{9000, 0, 1};
    EXPECT_EQ(CleanupResultSheet::projectSizes(finished, std::nullopt).after, 0);
}

// A model over the fixture's store and a router the sheet opens windows with.
class ResultSheetFixture : public testing::Test
{
protected:
    void SetUp() override
    {
        // The artifacts come to 250,000 + 2,000,000 + 10,000 = 2,260,000 bytes, and with 50,000 of
        // source the project has 2,310,000. The sizes expected as text in the tests below follow
        // from these numbers, so a change here means working them out again. sourceBytes must be
        // set before start() hands the project to the model.
        const std::string root = m_fixture.root();
        project = makeProject(root + "/api",
            {Ecosystem::node},
            {makeArtifact(root + "/api/.next", "node.next", 250'000),
                makeArtifact(root + "/api/node_modules", "node.node_modules", 2'000'000),
                makeArtifact(root + "/api/coverage", "node.coverage", 10'000)},
            1);
        project.sourceBytes = 50'000;
        m_model = m_fixture.start({project});
    }

    AppModel &model() { return *m_model; }

    // Builds the sheet without showing it, so a test can check its contents first and call show()
    // where size or visibility matters. The sheet is given the fixture's router and workspace and
    // parts of its model, so it must be gone before the fixture is, as a local of the test body
    // is.
    std::unique_ptr<CleanupResultSheet> sheet(CleanupReport report, std::optional<Project> cleaned = std::nullopt)
    {
        return std::make_unique<CleanupResultSheet>(model().locations(),
            model().history(),
            model().problemReport(),
            router,
            workspace,
            FinishedCleanup{"F-1", std::move(report), std::move(cleaned)});
    }

    // Declared ahead of m_model so that it is destroyed after it: members go in reverse order, and
    // the model works on this fixture's store.
    ModelFixture m_fixture;
    std::unique_ptr<AppModel> m_model;
    WindowRouter router;
    RecordingWorkspace workspace;
    Project project;
};

TEST_F(ResultSheetFixture, ADryRunSaysItMovedNothing)
{
    auto result = sheet(CleanupReport{true,
        {outcome(project, 0, Status::wouldTrash()),
            outcome(project, 1, Status::wouldTrash()),
            outcome(project, 2, Status::wouldTrash())}});
    EXPECT_EQ(shownText(child<QLabel>(result.get(), "title")), "Simulation Complete");
    EXPECT_EQ(shownText(child<QLabel>(result.get(), "movedCaption")), "Would move to Trash");
    EXPECT_EQ(shownText(child<QLabel>(result.get(), "movedBytes")), "2.3 MB");
    EXPECT_EQ(shownText(child<QLabel>(result.get(), "summary")),
        "3 item(s) passed all safety checks. Turn off dry run in Settings to clean for real.");
    // A simulated move leaves nothing to empty, look up or report, so none of these widgets is
    // created.
    EXPECT_FALSE(child<QWidget>(result.get(), "emptyTrashCallout"));
    EXPECT_FALSE(child<QPushButton>(result.get(), "historyButton"));
    EXPECT_FALSE(child<QPushButton>(result.get(), "showInTrashButton"));
    EXPECT_FALSE(child<QPushButton>(result.get(), "reportButton"));
    EXPECT_FALSE(child<QLabel>(result.get(), "problemsHeading"));
    EXPECT_TRUE(child<QPushButton>(result.get(), "doneButton")->isDefault());
    result->show();
    settle();
    EXPECT_EQ(result->size(), QSize(560, 280));
}

TEST_F(ResultSheetFixture, ARealCleanupShowsTheCalloutAndLeadsToHistory)
{
    auto result = sheet(CleanupReport{
        false, {outcome(project, 0, Status::trashed("/t/a")), outcome(project, 1, Status::trashed("/t/b"))}});
    EXPECT_EQ(shownText(child<QLabel>(result.get(), "title")), "Cleanup Complete");
    EXPECT_EQ(shownText(child<QLabel>(result.get(), "movedCaption")), "Moved to Trash");
    EXPECT_EQ(shownText(child<QLabel>(result.get(), "summary")), "2 item(s) moved.");
    EXPECT_TRUE(child<QWidget>(result.get(), "emptyTrashCallout"));
    result->show();
    settle();
    EXPECT_EQ(result->size(), QSize(560, 344));

    // History has no window yet: present and disabled, enabled once its scene registers.
    auto *history = child<QPushButton>(result.get(), "historyButton");
    ASSERT_TRUE(history);
    EXPECT_FALSE(history->isEnabled());
    registerCountingScene(router, WindowID::history);
    settle();
    EXPECT_TRUE(history->isEnabled());
    // A spy records only what is emitted after it is attached, so it has to exist before the
    // click.
    QSignalSpy finished(result.get(), &QDialog::finished);
    history->click();
    EXPECT_EQ(finished.count(), 1);
    EXPECT_TRUE(router.window(WindowID::history));
    EXPECT_FALSE(result->isVisible());
    delete router.window(WindowID::history);
}

TEST_F(ResultSheetFixture, NothingReclaimedNoCallout)
{
    Project unsized = project;
    // The move still succeeds, but without a size it reclaims 0 bytes. The callout depends on the
    // bytes reclaimed, not on the number of items moved.
    unsized.artifacts[0].size.reset();
    auto result = sheet(CleanupReport{false, {outcome(unsized, 0, Status::trashed("/t/a"))}});
    EXPECT_EQ(shownText(child<QLabel>(result.get(), "movedBytes")), "Zero KB");
    EXPECT_FALSE(child<QWidget>(result.get(), "emptyTrashCallout"));
}

TEST_F(ResultSheetFixture, SkippedAndFailedItemsWithTheirReasons)
{
    auto result = sheet(CleanupReport{false,
        {outcome(project, 0, Status::trashed("/t/a")),
            outcome(project, 1, Status::skipped(SafetyViolation::isSymlink)),
            outcome(project,
                2,
                Status::failed("Locked by its immutable attribute. Unlock it with sudo chattr -i, then try again."))}});
    EXPECT_EQ(shownText(child<QLabel>(result.get(), "problemsHeading")), "Skipped 2 item(s)");
    const std::string root = PathUtil::abbreviatingWithTilde(m_fixture.root());
    // Each row reads path, reason and a last part that is empty here. The rows keep the report's
    // order and leave out the item that was moved.
    EXPECT_EQ(rowTexts(child<CleanupItemList>(result.get(), "problemList")),
        (std::vector<std::string>{root + "/api/node_modules | Skipped for safety: Is a symbolic link | ",
            root
                + "/api/coverage | Failed: Locked by its immutable attribute. Unlock it with sudo chattr -i, then try "
                  "again. | "}));
    result->show();
    settle();
    EXPECT_GE(result->height(), 504);
    EXPECT_GE(child<CleanupItemList>(result.get(), "problemList")->height(), 120);

    // The failure leads to a problem report quoting it.
    auto *report = child<QPushButton>(result.get(), "reportButton");
    ASSERT_TRUE(report);
    EXPECT_FALSE(report->isEnabled());
    EXPECT_NE(
        str(report->toolTip()).find("Send these failures to Quarnel support from your mail app"), std::string::npos);
    registerCountingScene(router, WindowID::feedback);
    settle();
    ASSERT_TRUE(report->isEnabled());
    report->click();
    EXPECT_EQ(model().problemReport().feedbackDraft().kind, FeedbackKind::problem);
    // Only the failed item is quoted, with its path abbreviated; the skipped link is left out.
    EXPECT_EQ(model().problemReport().feedbackDraft().message,
        "Quarnel showed this error:\n" + PathUtil::abbreviatingWithTilde(m_fixture.root())
            + "/api/coverage (node.coverage): Locked by its immutable attribute. Unlock it with sudo chattr -i, then "
              "try again."
              "\n\nWhat I was doing: ");
    EXPECT_TRUE(router.window(WindowID::feedback));
    EXPECT_FALSE(result->isVisible());
    delete router.window(WindowID::feedback);
}

TEST_F(ResultSheetFixture, EveryReasonIsReadableWholeAndCanBeCopied)
{
    const std::string home = Environment::homeDirectory();
    // Built from the home folder of the running process, so the expected reason can start its path
    // with a tilde whatever that folder is.
    const std::string trash =
        "The Trash folder links to " + home + "/no-such-folder/.local/share/Trash, which doesn't exist";
    auto result = sheet(CleanupReport{false,
        {outcome(project, 0, Status::failed(trash)),
            outcome(project, 1, Status::failed(trash)),
            outcome(project, 2, Status::skipped(SafetyViolation::isSymlink))}});
    result->show();
    settle();
    auto *list = child<CleanupItemList>(result.get(), "problemList");
    ASSERT_TRUE(list);
    const QString reason =
        QStringLiteral("Failed: The Trash folder links to ~/no-such-folder/.local/share/Trash, which "
                       "doesn't exist");
    ASSERT_EQ(list->count(), 3);
    EXPECT_EQ(list->row(0).detail, reason);

    // Each row is as tall as its wrapped reason, at the sheet's width and at a narrower one.
    const auto everyReasonFits = [&](int minimumLines) {
        // The text gets the viewport's width less 16, and the height it needs is worked out at
        // that width, so the check follows the list when it is resized. A row must also have room
        // for one line in the path font besides the reason.
        const int width = list->viewport()->width() - 16;
        for (int i = 0; i < list->count(); ++i) {
            const QString detail = list->row(i).detail;
            const int needed = CleanupItemList::captionHeight(detail, width);
            EXPECT_GE(list->visualItemRect(list->item(i)).height(),
                needed + QFontMetrics(CleanupItemList::pathFont()).height())
                << str(detail);
            if (detail == reason) {
                EXPECT_GE(needed, minimumLines * QFontMetrics(AppFont::caption()).height()) << "wraps at " << width;
            }
        }
    };
    everyReasonFits(1);
    // At 220 the long reason must take at least three lines, so rows that kept their heights from
    // the wider layout would fail the check.
    list->setFixedWidth(220);
    settle();
    everyReasonFits(3);

    // Ctrl+C copies the selected rows' reasons, whole.
    list->setFocus();
    list->item(1)->setSelected(true);
    list->item(2)->setSelected(true);
    // Cleared so that text left there earlier can't satisfy the check. The copy holds only the
    // reasons, in row order and joined by a line break, without the paths.
    QApplication::clipboard()->clear();
    QTest::keyClick(list, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(str(QApplication::clipboard()->text()), str(reason) + "\nSkipped for safety: Is a symbolic link");
}

TEST_F(ResultSheetFixture, SkippedItemsAloneOfferNoReport)
{
    auto result = sheet(CleanupReport{false,
        {outcome(project, 0, Status::skipped(SafetyViolation::missing)),
            outcome(project, 1, Status::skipped(SafetyViolation::identityChanged))}});
    // Skips alone give nothing to report, unlike a failed item.
    EXPECT_FALSE(child<QPushButton>(result.get(), "reportButton"));
    // Nothing moved: nothing to show in the Trash, and no callout.
    EXPECT_FALSE(child<QPushButton>(result.get(), "showInTrashButton"));
    EXPECT_FALSE(child<QWidget>(result.get(), "emptyTrashCallout"));
    EXPECT_EQ(shownText(child<QLabel>(result.get(), "summary")), "0 item(s) moved.");
}

TEST_F(ResultSheetFixture, LogFailuresAndUnconfirmedMoves)
{
    CleanupOutcome unlogged = outcome(project, 0, Status::trashed("/t/a"));
    // Both items were moved; what went wrong came after that. The log error concerns only the
    // record of the move, and the other item has no known path in the Trash.
    unlogged.logError = "No space left on device";
    CleanupOutcome unconfirmed = outcome(project, 1, Status::trashed(std::nullopt));
    unconfirmed.unconfirmed = true;
    auto result = sheet(CleanupReport{false, {unlogged, unconfirmed}});
    EXPECT_EQ(shownText(child<SymbolLabel>(result.get(), "logWarning")),
        "1 item(s) couldn't be recorded in the cleanup log, so Cleanup History won't list them. Restore them from "
        "the Trash in your file manager if needed.");
    EXPECT_EQ(shownText(child<SymbolLabel>(result.get(), "unconfirmedWarning")),
        "1 item(s) were moved, but Quarnel couldn't confirm what reached the Trash. Check the Trash, and use Restore "
        "in your file manager if something else is there.");
    const std::string root = PathUtil::abbreviatingWithTilde(m_fixture.root());
    // Unconfirmed items are listed by path with an empty reason, since their status is still
    // trashed.
    EXPECT_EQ(rowTexts(child<CleanupItemList>(result.get(), "unconfirmedList")),
        std::vector<std::string>{root + "/api/node_modules |  | "});
    // Both are problems worth reporting.
    EXPECT_TRUE(child<QPushButton>(result.get(), "reportButton"));
    result->show();
    settle();
    // 484 is 344 + 140 for unconfirmed moves. The log warning has no term of its own in the height
    // cases, so this checks only a lower bound.
    EXPECT_GE(result->height(), 484);
}

TEST_F(ResultSheetFixture, TheProjectBlockOfAProjectNoLongerKnown)
{
    Project cleaned = project;
    // The model was never given this path, so the sheet can't find a current project and works
    // from the copy in the finished cleanup. The markup in the name must be shown as typed, not
    // read as rich text.
    cleaned.path = m_fixture.root() + "/<b>gone";
    auto result = sheet(CleanupReport{false, {outcome(project, 1, Status::trashed("/t/b"))}}, cleaned);
    result->show();
    settle();
    auto *name = child<ElidedLabel>(result.get(), "projectName");
    ASSERT_TRUE(name);
    EXPECT_EQ(str(name->shownText()), "<b>gone");
    // 2.31 MB before (shown as 2.3 MB), less the 2 MB moved.
    EXPECT_EQ(shownText(child<QLabel>(result.get(), "projectSizes")), "2.3 MB → 310 KB");
}

TEST_F(ResultSheetFixture, EscapeAndReturnAreDone)
{
    // Each key gets a new sheet, as the key closes it. The workspace and router are shared by both
    // rounds and must stay unused, so neither key may set off a button other than Done.
    for (const Qt::Key key : {Qt::Key_Escape, Qt::Key_Return}) {
        auto result = sheet(CleanupReport{false, {outcome(project, 0, Status::trashed("/t/a"))}});
        result->show();
        QSignalSpy finished(result.get(), &QDialog::finished);
        QTest::keyClick(result.get(), key);
        EXPECT_EQ(finished.count(), 1) << key;
        EXPECT_TRUE(workspace.calls.empty());
        EXPECT_FALSE(router.window(WindowID::history));
    }
}

} // namespace
