/*
 * Shows a ProjectDetailView for the project that has the focus in the browse state and checks its
 * header, facts, artifact cards, clean button and menu. The focused project ID steers the view:
 * tests set it before the view is built and change it later to move the same view to another
 * project. Actions taken in the view are checked in the model's browse, cleanup and location state
 * or in the recorded workspace calls. Changes normally pass through settleEvents before the view
 * is read; the clean button test calls refreshNow instead, because it looks at states that must
 * not move on in between.
 */
#include "app/main/ProjectDetailView.h"

#include "app/main/ArtifactRow.h"
#include "app/main/PathLabel.h"
#include "app/main/SourceComposition.h"
#include "app/ui/EcosystemBadges.h"
#include "app/ui/ElidedLabel.h"
#include "app/ui/LinkButton.h"
#include "app/ui/StatusPill.h"
#include "app/ui/TextSafety.h"
#include "tests/app/main/MainTestSupport.h"
#include "tests/app/model/ScriptedScan.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>

#include <gtest/gtest.h>

using namespace quarnel;
using namespace quarnel::test;

namespace
{

// Supplies a standard node project, a view focused on a given project, and lookups for the parts
// that several tests use.
class ProjectDetailViewTest : public testing::Test
{
protected:
    /// web (node): node_modules 4 MB, .next 1 MB, .turbo unsized; 10 MB of source.
    Project web() const
    {
        // The artifacts are in path order, not in the order the view lists them, so the view has
        // to sort them. The one without a size covers the unmeasured case in every test that uses
        // this project.
        Project project = makeProject(f.projectPath("web"),
            {Ecosystem::node},
            {makeArtifact(f.artifactPath("web", ".next"), "node.next", 1'000'000),
                makeArtifact(f.artifactPath("web", ".turbo"), "node.turbo"),
                makeArtifact(f.artifactPath("web", "node_modules"), "node.node_modules", 4'000'000)},
            1);
        // Source and artifacts together make 15 MB, of which 5 MB can be reclaimed.
        project.sourceBytes = 10'000'000;
        return project;
    }

    std::unique_ptr<ProjectDetailView> show(AppModel &model, const std::string &focused)
    {
        // The focus is set first so that the view has its project from the first build and no test
        // starts from an empty inspector.
        model.browse().setFocusedProjectID(focused);
        auto view = std::make_unique<ProjectDetailView>(model.locations(),
            model.browse(),
            model.scans(),
            model.cleanup(),
            model.desktop(),
            f.workspace,
            model.clock());
        view->resize(340, 900);
        view->show();
        settleEvents();
        return view;
    }

    static QPushButton *cleanButton(const QWidget &view) { return child<QPushButton>(view, "cleanProject"); }

    static QAction *menuAction(const ProjectDetailView &view, const char *name)
    {
        // Actions are looked up among the menu's children and not in the view at large; findChild
        // gives null for a name that is not there.
        return view.projectMenu()->findChild<QAction *>(QString::fromUtf8(name));
    }

    // The card order as the user sees it, read from the labels, so that it checks both the sorting
    // and the shortened paths.
    static QStringList rowPaths(const ProjectDetailView &view)
    {
        QStringList paths;
        for (const ArtifactRow *row : view.artifactRows())
            paths << child<ElidedLabel>(*row, "artifactPath")->text();
        return paths;
    }

    // Declared before the fixture member and therefore destroyed after it: a test may put this
    // scanner's factory into the fixture's services.
    ScriptedScanner scanner;
    InspectorFixture f;
};

// The clean button shows this text both when it can be used and when the project has nothing to
// clean; only a running scan or cleanup replaces it.
const QString normalCleanHelp = QStringLiteral(
    "Move every regenerable artifact of this project to the Trash. Source code, .git, lockfiles and config stay.");

TEST_F(ProjectDetailViewTest, HeaderTellsNameStatusPathAndFacts)
{
    Project project = web();
    // The two dates differ on purpose: the facts must not be swapped, and changing the activity
    // source below has to change the status.
    project.lastGitActivity = daysAgo(1);
    project.lastModified = daysAgo(3);
    AppModel &model = f.start({project});
    auto view = show(model, project.path);

    EXPECT_EQ(child<ElidedLabel>(*view, "inspectorName")->text(), "web");
    auto *status = child<StatusPill>(*view, "inspectorStatus");
    EXPECT_EQ(status->status(), ActivityStatus::active);
    EXPECT_EQ(status->accessibleName(), "Active");
    EXPECT_EQ(status->toolTip(),
        plainToolTip(
            QString::fromStdString(rangeDescription(ActivityStatus::active, model.locations().settings().activity))));
    // The pill follows the activity settings: status and tooltip under the new source and thresholds.
    AppModelTestAccess::editSettings(model, [](AppSettings &settings) {
        // The status now comes from the file date. Three days lie beyond both thresholds, 1 and 2,
        // so the pill goes from active to inactive.
        settings.activity = ActivitySettings(1, 2, ActivitySource::fileModification);
    });
    settleEvents();
    EXPECT_EQ(status->status(), ActivityStatus::inactive);
    EXPECT_EQ(status->toolTip(),
        plainToolTip(
            QString::fromStdString(rangeDescription(ActivityStatus::inactive, model.locations().settings().activity))));
    auto *path = child<PathLabel>(*view, "inspectorPath");
    EXPECT_EQ(path->shownPath(), "~/dev/code/web");
    EXPECT_EQ(path->fullPath(), QString::fromStdString(project.path));
    EXPECT_EQ(labelText(*view, "factLastFileChange"), "3 days ago");
    EXPECT_EQ(labelText(*view, "factLastGitActivity"), "yesterday");
    // 10 MB of source plus 4 MB and 1 MB of artifacts. The unmeasured .turbo adds nothing to
    // either figure.
    EXPECT_EQ(labelText(*view, "factTotalSize"), QString::fromStdString(ByteFormat::string(15'000'000)));
    EXPECT_EQ(labelText(*view, "factReclaimable"), QString::fromStdString(ByteFormat::string(5'000'000)));

    // Copy Path gives the absolute path, not the "~" form shown.
    menuAction(*view, "projectCopyPath")->trigger();
    EXPECT_EQ(QApplication::clipboard()->text(), QString::fromStdString(project.path));
}

TEST_F(ProjectDetailViewTest, NamesAndPathsShowVerbatim)
{
    Project project = web();
    // The name holds a tag and an entity: read as rich text, it would lose the <b> and turn &amp;
    // into a plain ampersand.
    project.path = f.projectPath("<b>x&amp;y");
    // The part from the last slash on is kept, so /node_modules and the others move under the
    // renamed folder. Artifact paths have to stay inside the project's path for the cards to show
    // them relative to it.
    for (Artifact &artifact : project.artifacts)
        artifact.path = project.path + artifact.path.substr(artifact.path.rfind('/'));
    AppModel &model = f.start({project});
    auto view = show(model, project.path);
    EXPECT_EQ(child<ElidedLabel>(*view, "inspectorName")->text(), "<b>x&amp;y");
    auto *path = child<PathLabel>(*view, "inspectorPath");
    // With plain text fixed as the format, Qt does not guess from the content whether a label
    // holds markup.
    EXPECT_EQ(path->textFormat(), Qt::PlainText);
    EXPECT_TRUE(path->text().endsWith(QStringLiteral("/<b>x&amp;y")));
    EXPECT_EQ(child<ElidedLabel>(*view->artifactRows().front(), "artifactPath")->text(), "node_modules");
}

TEST_F(ProjectDetailViewTest, GitFactFollowsTheRepository)
{
    Project plain = web();
    plain.isGitRepository = false;
    plain.lastGitActivity = daysAgo(2); // ignored: not a repository
    plain.lastModified.reset();
    Project silent = makeProject(f.projectPath("silent"), {Ecosystem::rust});
    // This project counts as a repository but has no known activity, so it gets a dash, unlike the
    // project that is no repository at all.
    silent.lastGitActivity.reset();
    AppModel &model = f.start({plain, silent});
    auto view = show(model, plain.path);
    EXPECT_EQ(labelText(*view, "factLastGitActivity"), "Not a repository");
    EXPECT_EQ(labelText(*view, "factLastFileChange"), "—");

    // The same view moves to the other project, so the text of the first one must not linger.
    model.browse().setFocusedProjectID(silent.path);
    settleEvents();
    EXPECT_EQ(labelText(*view, "factLastGitActivity"), "—");
}

TEST_F(ProjectDetailViewTest, CleanProjectIsEnabledOnlyWhenItCanRun)
{
    // The services have to be replaced before start, which builds the model from them.
    f.services.makeScan = scanner.factory();
    f.services.runCleanup = [](const CleanupExecutor &, const CleanupPlan &, const std::vector<std::string> &, bool) {
        return CleanupReport{true, {}};
    };
    Project disabledOnly = makeProject(f.projectPath("engine"),
        {Ecosystem::rust},
        {makeArtifact(f.artifactPath("engine", "target"), "rust.target", 500)});
    AppSettings settings = f.settings();
    settings.disabledCategories = {RuleCategory::rustBuildOutput};
    AppModel &model = f.start({web(), disabledOnly}, settings);
    auto view = show(model, web().path);
    QPushButton *clean = cleanButton(*view);

    EXPECT_TRUE(clean->isEnabled());
    EXPECT_EQ(clean->toolTip(), plainToolTip(normalCleanHelp));

    // Only artifacts of disabled categories: disabled, with the normal help, and nothing to list.
    model.browse().setFocusedProjectID(disabledOnly.path);
    // refreshNow updates the view without running the event loop. In the steps below, settling
    // could let the stubbed cleanup finish and the state under test would be gone.
    view->refreshNow();
    EXPECT_FALSE(clean->isEnabled());
    EXPECT_EQ(clean->toolTip(), plainToolTip(normalCleanHelp));
    EXPECT_TRUE(isShown(child(*view, "inspectorNothing"), *view));
    EXPECT_FALSE(isShown(child(*view, "inspectorSelectAll"), *view));

    model.browse().setFocusedProjectID(web().path);
    // A cleanup takes two steps: the request only makes it pending, and the confirmation starts
    // it.
    model.cleanup().requestCleanupOfProject(web());
    model.cleanup().confirmPendingCleanup();
    ASSERT_TRUE(model.cleanup().isCleaning());
    view->refreshNow();
    EXPECT_FALSE(clean->isEnabled());
    EXPECT_EQ(clean->toolTip(), plainToolTip(QStringLiteral("A cleanup is in progress")));

    // A running scan wins over a running cleanup.
    model.scans().startScan();
    ASSERT_TRUE(model.scans().scanState().isScanning());
    view->refreshNow();
    EXPECT_FALSE(clean->isEnabled());
    EXPECT_EQ(clean->toolTip(), plainToolTip(QStringLiteral("Available when the scan finishes")));
    // Ends the scan so that the test does not leave one running at teardown.
    model.scans().cancelScan();
}

TEST_F(ProjectDetailViewTest, CleanProjectAsksForTheProjectsCleanup)
{
    AppModel &model = f.start({web()});
    auto view = show(model, web().path);
    cleanButton(*view)->click();
    // The click only leaves a pending cleanup; nothing is removed until it is confirmed.
    ASSERT_TRUE(model.cleanup().pendingCleanup());
    EXPECT_EQ(model.cleanup().pendingCleanup()->title, "Clean web");
    EXPECT_EQ(model.cleanup().pendingCleanup()->cleanedProject, web());
    // The unmeasured .turbo is part of the plan as well: cleaning a project does not depend on
    // known sizes.
    EXPECT_EQ(model.cleanup().pendingCleanup()->plan.items.size(), 3u);
}

TEST_F(ProjectDetailViewTest, ArtifactsAreListedLargestFirstWithUnsizedLast)
{
    Project project = web();
    // This one ties with .next at 1'000'000 bytes, so the expected list also fixes the order of
    // equal sizes.
    project.artifacts.push_back(
        makeArtifact(f.artifactPath("web", "z-cache/.parcel-cache"), "node.parcel-cache", 1'000'000));
    AppModel &model = f.start({project});
    auto view = show(model, project.path);
    EXPECT_EQ(rowPaths(*view),
        (QStringList{QStringLiteral("node_modules"),
            QStringLiteral(".next"),
            QStringLiteral("z-cache/.parcel-cache"),
            QStringLiteral(".turbo")}));
}

TEST_F(ProjectDetailViewTest, SelectAllAndDeselectAllFollowTheChecks)
{
    AppModel &model = f.start({web()});
    auto view = show(model, web().path);
    auto *toggle = child<LinkButton>(*view, "inspectorSelectAll");
    auto *back = child<LinkButton>(*view, "inspectorBack");
    EXPECT_EQ(toggle->text(), "Select All");
    EXPECT_EQ(back->text(), "All Projects");

    // Checking one card's box shows in the back link at once.
    QCheckBox *first = child<QCheckBox>(*view->artifactRows().front(), "artifactCheck");
    // The first card is node_modules, the largest artifact.
    first->click();
    settleEvents();
    EXPECT_TRUE(model.browse().selectedArtifacts().contains(f.artifactPath("web", "node_modules")));
    EXPECT_EQ(back->text(), "Selected Items");
    // One of three checked is not all of them, so the link still offers to select the rest.
    EXPECT_EQ(toggle->text(), "Select All");

    toggle->click();
    settleEvents();
    // "All" includes the unmeasured .turbo, which can be checked like the others.
    EXPECT_EQ(model.browse().checkState(web()), BrowseModel::CheckState::all);
    EXPECT_EQ(toggle->text(), "Deselect All");
    for (const ArtifactRow *row : view->artifactRows())
        EXPECT_TRUE(child<QCheckBox>(*row, "artifactCheck")->isChecked());

    toggle->click();
    settleEvents();
    EXPECT_TRUE(model.browse().selectedArtifacts().empty());
    // The back link names what lies behind the inspector: the selected items while anything is
    // checked, otherwise all projects.
    EXPECT_EQ(back->text(), "All Projects");
    EXPECT_EQ(back->toolTip(), plainToolTip(QStringLiteral("Show the overview of all projects (Esc)")));

    back->click();
    // The focus is cleared within the click, so no settling is needed before the model is read.
    EXPECT_EQ(model.browse().focusedProjectID(), std::nullopt);
}

TEST_F(ProjectDetailViewTest, UnsupportedProjectsSayWhy)
{
    // An empty ecosystem set marks a project that no rule applies to; the stacks found in it only
    // supply the explanation.
    Project project = makeProject(f.projectPath("svc"), {});
    project.unsupportedStacks = {UnsupportedStack::go, UnsupportedStack::elixir};
    AppModel &model = f.start({project});
    auto view = show(model, project.path);
    EXPECT_EQ(labelText(*view, "inspectorUnsupported"), "Quarnel has no cleanup rules for Elixir and Go projects yet.");
    // The reason replaces the general "nothing" message; the two must not appear together.
    EXPECT_FALSE(isShown(child(*view, "inspectorNothing"), *view));
    EXPECT_FALSE(isShown(child(*view, "inspectorSelectAll"), *view));
    EXPECT_TRUE(view->artifactRows().empty());
    EXPECT_FALSE(cleanButton(*view)->isEnabled());
    auto *badges = child<EcosystemBadges>(*view, "inspectorBadges");
    EXPECT_TRUE(isShown(badges, *view));
    // Two stacks still give a single muted badge, and their names appear only in the text.
    ASSERT_EQ(badges->items().items.size(), 1u);
    EXPECT_EQ(badges->items().items.front().label, "Unsupported");
    EXPECT_TRUE(badges->items().items.front().muted);
}

TEST(ProjectDetailViewText, UnsupportedStacksAreListedInDeclarationOrder)
{
    // A std::set iterates in enum order, whatever order the values are written in: go before
    // elixir still reads "Elixir and Go". One, two and three entries cover the three forms of the
    // list: alone, with "and", and with commas.
    const std::vector<std::pair<std::set<UnsupportedStack>, const char *>> cases = {
        {{UnsupportedStack::elixir}, "Quarnel has no cleanup rules for Elixir projects yet."},
        {{UnsupportedStack::go, UnsupportedStack::elixir},
            "Quarnel has no cleanup rules for Elixir and Go projects yet."},
        {{UnsupportedStack::terraform, UnsupportedStack::go, UnsupportedStack::haskell},
            "Quarnel has no cleanup rules for Go, Haskell, and Terraform projects yet."},
    };
    for (const auto &[stacks, expected] : cases) {
        Project project;
        project.unsupportedStacks = stacks;
        // The text depends on the project alone, so neither a model nor a view is needed.
        EXPECT_EQ(ProjectDetailView::unsupportedText(project), expected);
    }
}

TEST_F(ProjectDetailViewTest, EcosystemsShowAsCompositionOrBadges)
{
    Project mixed = web();
    mixed.ecosystems = {Ecosystem::node, Ecosystem::python};
    // 700 of 1'000 bytes makes node 70 percent.
    mixed.sourceBytesByEcosystem = std::map<Ecosystem, std::int64_t>{{Ecosystem::node, 700}, {Ecosystem::python, 300}};
    Project single = makeProject(f.projectPath("engine"), {Ecosystem::rust});
    // Source sizes are known here as well, but one ecosystem leaves nothing to compare, so the
    // badge is shown instead of a composition.
    single.sourceBytesByEcosystem = std::map<Ecosystem, std::int64_t>{{Ecosystem::rust, 900}};
    AppModel &model = f.start({mixed, single});
    auto view = show(model, mixed.path);
    auto *composition = child<SourceComposition>(*view, "sourceComposition");
    EXPECT_TRUE(isShown(composition, *view));
    EXPECT_FALSE(isShown(child(*view, "inspectorBadges"), *view));
    ASSERT_EQ(composition->entries().size(), 2u);
    EXPECT_EQ(composition->entries()[0].name, "Node");
    EXPECT_EQ(composition->entries()[0].percent, "70%");

    model.browse().setFocusedProjectID(single.path);
    settleEvents();
    // The composition widget is hidden when the project changes, not left with the previous
    // project's entries.
    EXPECT_FALSE(isShown(composition, *view));
    auto *badges = child<EcosystemBadges>(*view, "inspectorBadges");
    EXPECT_TRUE(isShown(badges, *view));
    ASSERT_EQ(badges->items().items.size(), 1u);
    EXPECT_EQ(badges->items().items.front().label, "Rust");
}

TEST_F(ProjectDetailViewTest, MenuActsOnTheProjectFolder)
{
    AppModel &model = f.start({web()});
    auto view = show(model, web().path);
    menuAction(*view, "projectReveal")->trigger();
    menuAction(*view, "projectTerminal")->trigger();
    ASSERT_FALSE(f.workspace.calls.empty());
    // Reveal is triggered first, so its call has to be the first one recorded.
    EXPECT_EQ(f.workspace.calls.front(), RecordingWorkspace::selected(web().path));
    // The terminal action has to ask whether a terminal exists. The search covers the whole
    // record, so it does not matter what else was called around it.
    EXPECT_NE(std::ranges::find_if(f.workspace.calls,
                  [](const RecordingWorkspace::Call &call) {
                      return call.kind == RecordingWorkspace::Call::Kind::hasTerminal;
                  }),
        f.workspace.calls.end());

    menuAction(*view, "projectIgnore")->trigger();
    settleEvents();
    // Ignoring removes the project from the known ones, so the focus on it must go too and the
    // inspector has to empty itself.
    EXPECT_EQ(model.browse().focusedProjectID(), std::nullopt);
    EXPECT_TRUE(model.locations().knownProjects().empty());
    EXPECT_FALSE(isShown(child(*view, "inspectorName"), *view));
}

TEST_F(ProjectDetailViewTest, OpenInTerminalIsDisabledWithItsReasonWhileNoTerminalIsInstalled)
{
    AppModel &model = f.start({web()});
    auto view = show(model, web().path);
    auto *menu = view->findChild<QMenu *>(QStringLiteral("projectMenu"));
    ASSERT_NE(menu, nullptr);
    QAction *terminal = menuAction(*view, "projectTerminal");
    // Asked each time the menu opens: a terminal installed meanwhile enables it again.
    for (const bool available : {false, true}) {
        SCOPED_TRACE(available);
        // The flag is set before the menu opens, since opening is the moment the answer is looked
        // up.
        f.workspace.terminalAvailable = available;
        menu->popup(QPoint(0, 0));
        settleEvents();
        EXPECT_EQ(terminal->isEnabled(), available);
        // Comparing the two truth values checks both directions: the reason shows while no
        // terminal is there and disappears once there is one.
        EXPECT_EQ(terminal->toolTip() == DesktopActions::noTerminalHelp(), !available);
        // Closing the menu makes the next round a fresh opening, which triggers the question
        // again.
        menu->hide();
    }
}

TEST_F(ProjectDetailViewTest, NewSizesUpdateTheCardsInPlaceKeepingFocusAndScroll)
{
    Project project = web();
    for (int i = 0; i < 8; ++i) {
        std::string relative = "pkg";
        relative += std::to_string(i);
        relative += "/node_modules";
        // Eight more artifacts of 100 to 107 bytes make the list long enough to scroll. They sort
        // below .next but above the unmeasured .turbo.
        project.artifacts.push_back(makeArtifact(f.artifactPath("web", relative), "node.node_modules", 100 + i));
    }
    std::ranges::sort(project.artifacts, {}, &Artifact::path);
    AppModel &model = f.start({project});
    auto view = show(model, project.path);
    view->resize(340, 400);
    settleEvents();
    QScrollBar *scroll = child<QScrollArea>(*view, "projectDetailScroll")->verticalScrollBar();
    // The value 150 must lie within the range, otherwise the scroll bar would clamp it and the
    // later comparison would mean nothing.
    ASSERT_GT(scroll->maximum(), 150);
    scroll->setValue(150);
    const std::vector<ArtifactRow *> before = view->artifactRows();
    // .turbo has no size yet and is therefore the last card.
    ArtifactRow *turbo = before.back();
    ASSERT_EQ(turbo->artifactPath(), f.artifactPath("web", ".turbo"));
    QCheckBox *check = child<QCheckBox>(*turbo, "artifactCheck");
    check->setFocus();

    // .turbo is measured: it moves up, the same card.
    Project sized = project;
    for (Artifact &artifact : sized.artifacts) {
        // With 2'000'000 bytes it belongs between node_modules at 4'000'000 and .next at
        // 1'000'000, which is index 1.
        if (artifact.path == turbo->artifactPath())
            artifact.size = ArtifactSize{2'000'000, 0, 3};
    }
    AppModelTestAccess::setProjects(model, {sized});
    settleEvents();
    ASSERT_EQ(view->artifactRows().size(), before.size());
    EXPECT_EQ(view->artifactRows()[1], turbo);
    EXPECT_EQ(labelText(*turbo, "artifactSize"), QString::fromStdString(ByteFormat::string(2'000'000)));
    // The card moves from the last place to the second while its checkbox has the focus;
    // rebuilding the card would lose that focus.
    EXPECT_EQ(QApplication::focusWidget(), check);
    EXPECT_EQ(scroll->value(), 150);
    // Together with the equal count, this shows that no card was replaced, not just that the moved
    // one survived.
    for (ArtifactRow *row : before)
        EXPECT_NE(std::ranges::find(view->artifactRows(), row), view->artifactRows().end());
}

} // namespace

namespace
{

TEST_F(ProjectDetailViewTest, EachProjectOpensAtItsTopAndARefreshKeepsTheScroll)
{
    // Two projects with enough artifacts to scroll in a short inspector.
    const auto many = [this](const std::string &name) {
        // Both projects get the same six artifacts of equal size, so their lists are equally long
        // and a leftover scroll value would still be valid for the second project.
        std::vector<Artifact> artifacts;
        for (const auto &[folder, rule] :
            std::vector<std::pair<const char *, const char *>>{{"node_modules", "node.node_modules"},
                {".next", "node.next"},
                {".turbo", "node.turbo"},
                {".parcel-cache", "node.parcel-cache"},
                {".nuxt", "node.nuxt"},
                {".svelte-kit", "node.svelte-kit"}})
            artifacts.push_back(makeArtifact(f.artifactPath(name, folder), rule, 1000));
        return makeProject(f.projectPath(name), {Ecosystem::node}, artifacts, 1);
    };
    AppModel &model = f.start({many("web"), many("shop")});
    auto view = show(model, f.projectPath("web"));
    view->resize(340, 300);
    settleEvents();
    QScrollBar *scroll = child<QScrollArea>(*view, "projectDetailScroll")->verticalScrollBar();
    // Without room to scroll, the value would be 0 before and after, and the checks below would
    // pass without testing anything.
    ASSERT_GT(scroll->maximum(), 0) << "the fixture must scroll";
    scroll->setValue(scroll->maximum());

    // A change to the same project (a check) leaves the user where they were.
    model.browse().toggleProjectSelection(*model.browse().focusedProject());
    settleEvents();
    // The maximum is read again, so the check is that the view is still at its end even if the
    // refresh changed the height.
    EXPECT_EQ(scroll->value(), scroll->maximum());

    model.browse().setFocusedProjectID(f.projectPath("shop"));
    settleEvents();
    // Makes sure the view has really moved to the other project before its scroll position is
    // judged.
    ASSERT_EQ(view->project()->path, f.projectPath("shop"));
    EXPECT_EQ(scroll->value(), 0);
}

} // namespace
