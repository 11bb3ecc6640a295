/*
 * Exercises the first-run screen from its parts up to the whole window: label legibility on the
 * brand pane, the sweep animation of the example tree, the layout of both panes, and the scan
 * button's effect on the model. The tree tests build a SweptTree directly and pass true for
 * reduced motion, where the end state comes at once, or false for the timed sweep. The two view
 * tests run on a FirstRunFixture, whose model has no scan location. The last one follows a click
 * from the folder picker into the stored scan roots and on to the main view.
 */
#include "app/shell/OnboardingView.h"

#include "app/shell/BrandPane.h"
#include "app/shell/ContentView.h"
#include "app/shell/FolderPicker.h"
#include "app/shell/FolderRow.h"
#include "app/shell/QuarnelApp.h"
#include "app/shell/SweptTree.h"
#include "app/ui/WindowRouter.h"
#include "tests/app/model/RecordingWorkspace.h"
#include "tests/app/shell/OnboardingTestSupport.h"
#include "tests/app/shell/ShellTestSupport.h"
#include "tests/app/ui/FakeFolderChooser.h"

#include <QAccessible>
#include <QElapsedTimer>
#include <QLabel>
#include <QMenuBar>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>
#include <memory>

using namespace quarnel;
using namespace quarnel::test;

namespace
{

// Indexes into SweptTree::entries(), counted from 0, of the rows that get swept. Compared with
// swept() as a whole set, so an extra row fails as much as a missing one.
const std::set<int> artifactRows = {3, 6, 9};

} // namespace

TEST(BrandPane, ItsTextsReadOnTheGradientAlikeInLightAndDarkMode)
{
    // Judged against the light window colour, the white texts were darkened to grey and read poorly on the blue.
    std::unique_ptr<BrandPane> pane;
    expectLabelsReadAlikeOnBrandGradient(
        [&]() -> QWidget & {
            // Each call builds the new pane before the assignment deletes the previous one, so a
            // returned reference holds only until the next call.
            pane = std::make_unique<BrandPane>(true);
            return *pane;
        },
        {"brandName", "brandHeadline", "brandBody"});
}

TEST(SweptTree, TheExampleTreeAndItsSizesAddUpToTheCaption)
{
    const std::vector<SweptTree::Entry> &entries = SweptTree::entries();
    // Must stop the test on a mismatch, as the code below indexes entries up to 9.
    ASSERT_EQ(entries.size(), 10u);
    std::set<int> withArtifact;
    for (int index = 0; index < 10; ++index) {
        if (entries[static_cast<std::size_t>(index)].artifact)
            withArtifact.insert(index);
    }
    EXPECT_EQ(withArtifact, artifactRows);
    EXPECT_EQ(entries[3].name, QStringLiteral("node_modules"));
    EXPECT_EQ(entries[6].name, QStringLiteral("target"));
    EXPECT_EQ(entries[9].name, QStringLiteral(".venv"));
    // The files show the document symbol; every other row is a folder.
    for (int index = 0; index < 10; ++index) {
        const bool file = index == 5 || index == 8;
        EXPECT_EQ(entries[static_cast<std::size_t>(index)].isFolder, !file) << index;
    }
    EXPECT_TRUE(SweptTree::sweptCaption().contains(QStringLiteral("4.4 GB")));
}

TEST(SweptTree, WithReducedMotionShowsTheEndStateAtOnce)
{
    SweptTree tree(true);
    EXPECT_TRUE(tree.swept().empty());
    tree.show();
    // Read straight after show() with no event processing between, so the end state has to be set
    // within show() itself.
    EXPECT_EQ(tree.swept(), artifactRows);
    for (int index = 0; index < 10; ++index)
        EXPECT_EQ(tree.sweepProgress(index), artifactRows.contains(index) ? 1.0 : 0.0) << index;
    EXPECT_EQ(tree.captionText(), SweptTree::sweptCaption());
}

TEST(SweptTree, SweepsTheThreeFoldersOneAfterTheOtherAfterAPause)
{
    SweptTree tree(false);
    tree.show();
    // At first nothing is swept and the caption line is blank but there.
    EXPECT_TRUE(tree.swept().empty());
    EXPECT_EQ(tree.captionText(), QStringLiteral(" "));

    // The sweeps come in table order, each one alone at first.
    std::vector<std::set<int>> seen;
    ASSERT_TRUE(waitUntil(
        [&tree, &seen] {
            // Records a set only when it differs from the last one recorded; the first call
            // records the starting state because seen is empty. If two sweeps began between two
            // calls, {3} would be followed directly by {3, 6, 9} and the comparison below would
            // fail.
            if (seen.empty() || seen.back() != tree.swept())
                seen.push_back(tree.swept());
            return tree.swept().size() == 3;
        },
        10000));
    EXPECT_EQ(seen, (std::vector<std::set<int>>{{}, {3}, {3, 6}, {3, 6, 9}}));
    EXPECT_EQ(tree.captionText(), SweptTree::sweptCaption());
    // A row counts as swept before its progress reaches 1.0, so a second wait is needed. Row 9 is
    // the last to start; the loop below then checks that 3 and 6 are complete too.
    ASSERT_TRUE(waitUntil(
        [&tree] {
            return tree.sweepProgress(9) == 1.0;
        },
        5000));
    for (int index = 0; index < 10; ++index)
        EXPECT_EQ(tree.sweepProgress(index), artifactRows.contains(index) ? 1.0 : 0.0) << index;
}

TEST(SweptTree, HidingTheCardFinishesTheSweepAtOnce)
{
    SweptTree tree(false);
    tree.show();
    // Hidden before the test processes any events, so the full set has to come from hiding and not
    // from elapsed time.
    tree.hide();
    EXPECT_EQ(tree.swept(), artifactRows);
    // Showing the tree again must keep the finished state and not start a new sweep from the empty
    // set.
    tree.show();
    EXPECT_EQ(tree.swept(), artifactRows);
}

TEST(SweptTree, IsOneAccessibleElementWithItsSentence)
{
    SweptTree tree(true);
    tree.show();
    QAccessibleInterface *element = QAccessible::queryAccessibleInterface(&tree);
    ASSERT_NE(element, nullptr);
    EXPECT_EQ(element->text(QAccessible::Name),
        QStringLiteral("Example project: node_modules, target and .venv are removed; source files stay."));
    // The rows are not exposed as children, so a screen reader gets the one sentence and not ten
    // separate names.
    EXPECT_EQ(element->childCount(), 0);
}

TEST(OnboardingView, BrandPaneBesideTheFolderPickerInTheOnboardingFrame)
{
    FirstRunFixture f;
    FakeFolderChooser chooser;
    OnboardingView view(f.model().locations(), chooser, true);
    // expandedTo takes the larger value for width and height separately. The picker width expected
    // below therefore holds only while the view's minimum width stays within the onboarding width.
    view.resize(ContentView::onboardingSize.expandedTo(view.minimumSizeHint()));
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    settle();
    EXPECT_EQ(view.brandPane()->width(), BrandPane::paneWidth);
    EXPECT_EQ(view.folderPicker()->width(), ContentView::onboardingSize.width() - BrandPane::paneWidth);
    // The long texts wrap inside the pane instead of being cut.
    for (const char *name : {"brandHeadline", "brandBody"}) {
        auto *label = view.brandPane()->findChild<QLabel *>(QString::fromLatin1(name));
        ASSERT_NE(label, nullptr) << name;
        EXPECT_TRUE(label->wordWrap()) << name;
        EXPECT_LE(label->geometry().right(), BrandPane::paneWidth - 32) << name;
        // heightForWidth gives the height the wrapped text needs at the label's present width; a
        // smaller label would cut off lines.
        EXPECT_GE(label->height(), label->heightForWidth(label->width())) << name;
    }
    // The example card gets its whole height, inside the pane.
    SweptTree *tree = view.brandPane()->sweptTree();
    EXPECT_GE(tree->height(), tree->sizeHint().height());
    EXPECT_LE(tree->geometry().bottom(), view.brandPane()->height());
}

// A first run: the onboarding offers ~/Projects, Scan adds it and the main view replaces the onboarding view.
TEST(OnboardingView, ScanOnAFirstRunSwitchesTheMainWindowToTheMainView)
{
    FirstRunFixture f;
    // The fixture has removed "dev", so this is the only usual project folder in the home and the
    // picker shows one row. Its single subfolder "web" gives the count "1 folder". It has to exist
    // before the onboarding view is built.
    makeDirs(f.home() + "/Projects/web");
    WindowRouter router;
    RecordingWorkspace workspace;
    ContentView::Factories factories = QuarnelApp::contentFactories(router, workspace, nullptr);
    auto *content = new ContentView(f.model(), router, factories);
    std::unique_ptr<QWidget> window(QuarnelApp::makeMainWindow(content, new QMenuBar));
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    settle();

    auto *onboarding = qobject_cast<OnboardingView *>(content->innerView());
    ASSERT_NE(onboarding, nullptr);
    FolderPicker *picker = onboarding->folderPicker();
    ASSERT_EQ(picker->rows().size(), 1u);
    EXPECT_EQ(picker->rows()[0]->path(), QStringLiteral("~/Projects"));
    EXPECT_EQ(
        picker->rows()[0]->findChild<QLabel *>(QStringLiteral("folderCount"))->text(), QStringLiteral("1 folder"));

    // The onboarding view is replaced as a result of this click, so neither onboarding nor picker
    // is used after it.
    picker->scanButton()->click();
    settle();
    EXPECT_TRUE(content->showsMainView());
    ASSERT_EQ(f.model().locations().settings().scanRoots.size(), 1u);
    EXPECT_EQ(f.model().locations().settings().scanRoots[0].path, f.home() + "/Projects");
}
