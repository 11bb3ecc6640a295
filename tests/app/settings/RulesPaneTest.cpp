/*
 * Drives a real RulesPane over a test model with clicks, key presses and search texts, and checks
 * what it shows, what it saves and what it tells assistive tools. Most tests share one fixture:
 * scan() puts known projects into the model if the test needs sizes, open() then builds the pane,
 * and settle() runs after a click before the settings are read back. Groups start closed, so a
 * test that needs a visible row first opens its group with a header click or a search. The tests
 * of single rows build them without a pane.
 */
#include "app/settings/RulesPane.h"

#include "app/settings/EcosystemGroup.h"
#include "app/settings/RuleCategoryRow.h"
#include "app/ui/ArtifactTag.h"
#include "app/ui/ContentUnavailableView.h"
#include "app/ui/FormSection.h"
#include "app/ui/ToggleSwitch.h"
#include "core/rules/RuleCatalog.h"
#include "tests/app/settings/SettingsTestSupport.h"
#include "tests/app/ui/AnnouncementRecorder.h"

#include <QAccessible>
#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

using namespace quarnel;
using namespace quarnel::test;

namespace
{

/// Known projects of the fixture's location: two with node_modules, one with a pytest cache.
std::vector<Project> scannedProjects(const ModelFixture &paths)
{
    // Node adds up to 3000 + 2000 = 5000 bytes in two projects and Python to 1000 bytes in one.
    // That gives the "5 KB", "1 KB", "2 projects" and "1 project" expected below, and puts Node
    // before Python.
    const std::string root = paths.root();
    return {
        makeProject(
            root + "/web", {Ecosystem::node}, {makeArtifact(root + "/web/node_modules", "node.node_modules", 3000)}),
        makeProject(
            root + "/api", {Ecosystem::node}, {makeArtifact(root + "/api/node_modules", "node.node_modules", 2000)}),
        makeProject(root + "/tool",
            {Ecosystem::python},
            {makeArtifact(root + "/tool/.pytest_cache", "python.pytest-cache", 1000)})};
}

class RulesPaneTest : public testing::Test
{
protected:
    // May be called twice in a test. The new pane is built before the assignment destroys the old
    // one, and from then on widget pointers taken from the old pane must not be used.
    void open(const QString &query = QString())
    {
        pane = std::make_unique<RulesPane>(fixture.model->locations(), fixture.model->totals(), query);
        pane->resize(640, 560);
        pane->show();
        settle();
    }

    // Runs no real scan: the projects go straight into the model through the test access. The
    // tests call it before open(), so the pane is built with the sizes already known.
    void scan()
    {
        AppSettings settings = fixture.models.settingsWithRoot();
        fixture.model->locations().setSettings(settings);
        AppModelTestAccess::setProjects(*fixture.model, scannedProjects(fixture.models));
        settle();
    }

    QString countLine() const { return child<QLabel>(pane.get(), QStringLiteral("rulesCountLine"))->text(); }

    QPushButton *turnAllOn() const { return child<QPushButton>(pane.get(), QStringLiteral("turnAllOnButton")); }

    // Declared before pane and so destroyed after it, since the pane is built on this model's
    // locations and totals.
    SettingsFixture fixture;
    std::unique_ptr<RulesPane> pane;
};

TEST_F(RulesPaneTest, BeforeAnyScanEveryEcosystemIsListedWithoutSizes)
{
    open();
    EXPECT_EQ(countLine(), QStringLiteral("18 of 18 rules on"));
    EXPECT_FALSE(turnAllOn()->isEnabled());
    // isVisibleTo tells whether the widget would show whenever the pane does, so the result does
    // not depend on the state of the window itself.
    EXPECT_FALSE(child<ToggleSwitch>(pane.get(), QStringLiteral("onlyFoundSwitch"))->isVisibleTo(pane.get()));
    EXPECT_FALSE(pane->foundSection()->isVisibleTo(pane.get()));
    ASSERT_TRUE(pane->otherSection()->isVisibleTo(pane.get()));
    EXPECT_EQ(pane->otherSection()->headerLabel()->text(), QStringLiteral("Ecosystems"));
    for (Ecosystem ecosystem : allEcosystems) {
        EcosystemGroup *group = pane->group(ecosystem);
        EXPECT_TRUE(group->isVisibleTo(pane.get()));
        EXPECT_FALSE(group->bytesLabel()->isVisibleTo(pane.get()));
        EXPECT_FALSE(group->isExpanded());
    }
}

TEST_F(RulesPaneTest, FoundEcosystemsComeFirstAndTheOnlyFoundSettingIsKept)
{
    scan();
    open();
    EXPECT_EQ(pane->arrangement().found, (std::vector<Ecosystem>{Ecosystem::node, Ecosystem::python}));
    EXPECT_EQ(pane->otherSection()->headerLabel()->text(), QStringLiteral("Not Found in Your Projects"));
    EcosystemGroup *node = pane->group(Ecosystem::node);
    // The parent's name tells which section holds the group; visibility alone would not.
    EXPECT_EQ(node->parentWidget()->objectName(), QStringLiteral("foundEcosystems"));
    EXPECT_EQ(node->bytesLabel()->text(), QStringLiteral("5 KB"));
    EXPECT_TRUE(node->bytesLabel()->isVisibleTo(pane.get()));

    auto *onlyFound = child<ToggleSwitch>(pane.get(), QStringLiteral("onlyFoundSwitch"));
    ASSERT_TRUE(onlyFound->isVisibleTo(pane.get()));
    onlyFound->click();
    settle();
    EXPECT_FALSE(pane->otherSection()->isVisibleTo(pane.get()));
    EXPECT_FALSE(pane->group(Ecosystem::rust)->isVisibleTo(pane.get()));

    // Remembered in the user defaults, so a new pane (as after a restart) starts with it.
    EXPECT_TRUE(RulesPane::storedOnlyFound());
    // This replaces the pane, so the switch is looked up again below: onlyFound points into the
    // old one.
    open();
    EXPECT_TRUE(child<ToggleSwitch>(pane.get(), QStringLiteral("onlyFoundSwitch"))->isChecked());
    EXPECT_FALSE(pane->otherSection()->isVisibleTo(pane.get()));
}

TEST_F(RulesPaneTest, FootprintsShowPerCategoryAlsoWhenItIsOff)
{
    scan();
    open();
    // Rows of a closed group are not visible to the pane, so both groups are opened before the
    // labels are checked.
    QTest::mouseClick(pane->group(Ecosystem::node)->header(), Qt::LeftButton);
    QTest::mouseClick(pane->group(Ecosystem::python)->header(), Qt::LeftButton);
    RuleCategoryRow *dependencies = pane->group(Ecosystem::node)->row(RuleCategory::nodeDependencies);
    RuleCategoryRow *caches = pane->group(Ecosystem::python)->row(RuleCategory::pythonCaches);
    ASSERT_TRUE(dependencies->isVisibleTo(pane.get()));
    EXPECT_EQ(dependencies->projectsLabel()->text(), QStringLiteral("2 projects"));
    EXPECT_EQ(caches->projectsLabel()->text(), QStringLiteral("1 project"));
    EXPECT_EQ(caches->bytesLabel()->text(), QStringLiteral("1 KB"));
    // The Node group is open and has a size, but none of the artifacts belongs to this category,
    // so its own size label stays hidden.
    EXPECT_FALSE(
        pane->group(Ecosystem::node)->row(RuleCategory::nodeBuildCaches)->bytesLabel()->isVisibleTo(pane.get()));

    // Size and project count come from what was found and not from the setting, so both must stay
    // when the category is switched off.
    caches->checkbox()->click();
    settle();
    EXPECT_TRUE(fixture.savedSettings().disabledCategories.contains(RuleCategory::pythonCaches));
    EXPECT_TRUE(caches->bytesLabel()->isVisibleTo(pane.get()));
    EXPECT_EQ(caches->projectsLabel()->text(), QStringLiteral("1 project"));
    EXPECT_EQ(RuleCategoryRow::projectCountText(3), QStringLiteral("3 projects"));
}

TEST_F(RulesPaneTest, CountLineAndTurnAllOn)
{
    open();
    EcosystemGroup *php = pane->group(Ecosystem::php);
    QTest::mouseClick(php->header(), Qt::LeftButton);
    // PHP has two categories. Switching one off gives 18 - 1 = 17 and leaves the group partly on.
    php->row(RuleCategory::phpCaches)->checkbox()->click();
    settle();
    EXPECT_EQ(countLine(), QStringLiteral("17 of 18 rules on"));
    EXPECT_EQ(fixture.savedSettings().disabledCategories, (std::set<RuleCategory>{RuleCategory::phpCaches}));
    // A disabled button ignores clicks, so the test stops here rather than fail later at checks
    // that say less about the cause.
    ASSERT_TRUE(turnAllOn()->isEnabled());

    // One of two on: the count, the mixed switch and the "turn on" tooltip.
    EXPECT_TRUE(php->countLabel()->isVisibleTo(pane.get()));
    EXPECT_EQ(php->countLabel()->text(), QStringLiteral("1 of 2 on"));
    EXPECT_EQ(php->headerSwitch()->checkState(), Qt::PartiallyChecked);
    EXPECT_EQ(php->headerSwitch()->toolTip(), QStringLiteral("Turn on every PHP rule"));

    QTest::mouseClick(turnAllOn(), Qt::LeftButton);
    settle();
    EXPECT_TRUE(fixture.savedSettings().disabledCategories.empty());
    EXPECT_EQ(countLine(), QStringLiteral("18 of 18 rules on"));
    EXPECT_FALSE(turnAllOn()->isEnabled());
    // The group's count shows just while the group is partly on; with all or none on, the switch
    // alone tells the state.
    EXPECT_FALSE(php->countLabel()->isVisibleTo(pane.get()));
    EXPECT_EQ(php->headerSwitch()->checkState(), Qt::Checked);
    EXPECT_EQ(php->headerSwitch()->toolTip(), QStringLiteral("Turn off every PHP rule"));

    // Both off: no count either, and the switch turns both on again.
    php->headerSwitch()->click();
    settle();
    EXPECT_EQ(fixture.savedSettings().disabledCategories,
        (std::set<RuleCategory>{RuleCategory::phpDependencies, RuleCategory::phpCaches}));
    EXPECT_FALSE(php->countLabel()->isVisibleTo(pane.get()));
    EXPECT_EQ(php->headerSwitch()->checkState(), Qt::Unchecked);
    php->headerSwitch()->click();
    settle();
    EXPECT_TRUE(fixture.savedSettings().disabledCategories.empty());
}

TEST_F(RulesPaneTest, SingleCategoryEcosystemsAreSwitchedByTheirHeaderOnly)
{
    open();
    for (Ecosystem ecosystem : {Ecosystem::rust, Ecosystem::cpp, Ecosystem::ruby, Ecosystem::unity}) {
        EcosystemGroup *group = pane->group(ecosystem);
        // Opens the group first: in a closed one the checkbox would be hidden anyway, and the
        // check below would prove nothing.
        QTest::mouseClick(group->header(), Qt::LeftButton);
        const std::vector<RuleCategory> categories = RulesArrangement::categories(ecosystem);
        ASSERT_EQ(categories.size(), 1u);
        QCheckBox *checkbox = group->row(categories.front())->checkbox();
        EXPECT_FALSE(checkbox->isVisibleTo(pane.get())) << rawValue(ecosystem);
        // The hidden checkbox keeps its place, so the texts line up with those of other groups.
        EXPECT_TRUE(checkbox->sizePolicy().retainSizeWhenHidden());
        group->headerSwitch()->click();
        settle();
        // Each pass switches one more category off and none back on, so the set grows to four;
        // only the category of this pass is looked up.
        EXPECT_TRUE(fixture.model->locations().settings().disabledCategories.contains(categories.front()));
    }
    QTest::mouseClick(pane->group(Ecosystem::node)->header(), Qt::LeftButton);
    EXPECT_TRUE(pane->group(Ecosystem::node)->row(RuleCategory::nodeDependencies)->checkbox()->isVisibleTo(pane.get()));
}

TEST_F(RulesPaneTest, SearchOpensEveryGroupAndHeaderClicksWaitUntilItEnds)
{
    open();
    // Opened by hand before the search, to show at the end that a search covers this state for a
    // while but does not replace it.
    QTest::mouseClick(pane->group(Ecosystem::jvm)->header(), Qt::LeftButton);
    EXPECT_TRUE(pane->group(Ecosystem::jvm)->isExpanded());

    pane->setQuery(QStringLiteral("node_modules"));
    EcosystemGroup *node = pane->group(Ecosystem::node);
    EXPECT_TRUE(node->isExpanded());
    EXPECT_TRUE(node->row(RuleCategory::nodeDependencies)->isVisibleTo(pane.get()));
    EXPECT_FALSE(node->row(RuleCategory::nodeBuildCaches)->isVisibleTo(pane.get()));
    EXPECT_FALSE(pane->group(Ecosystem::jvm)->isVisibleTo(pane.get()));
    // The click is dropped, not saved up: the group stays open now and is closed once the search
    // ends.
    QTest::mouseClick(node->header(), Qt::LeftButton);
    EXPECT_TRUE(node->isExpanded());
    // The header still counts and switches both Node categories.
    node->headerSwitch()->click();
    settle();
    EXPECT_EQ(fixture.model->locations().settings().disabledCategories,
        (std::set<RuleCategory>{RuleCategory::nodeDependencies, RuleCategory::nodeBuildCaches}));

    // Three spaces are trimmed to an empty text, which ends the search. Each group goes back to
    // its own state: Node was never opened by hand and closes, while jvm is still open.
    pane->setQuery(QStringLiteral("   "));
    EXPECT_FALSE(node->isExpanded());
    EXPECT_TRUE(pane->group(Ecosystem::jvm)->isExpanded());
}

TEST_F(RulesPaneTest, SearchWithoutResultsShowsThePlaceholderUnderTheFirstSection)
{
    open(QStringLiteral("zzqx"));
    auto *placeholder = child<ContentUnavailableView>(pane.get(), QStringLiteral("rulesNoResults"));
    EXPECT_TRUE(placeholder->isVisibleTo(pane.get()));
    EXPECT_TRUE(placeholder->title().contains(QStringLiteral("zzqx")));
    // The count covers all categories and not the matches, so a search that finds nothing leaves
    // it at 18 of 18.
    EXPECT_EQ(countLine(), QStringLiteral("18 of 18 rules on"));
    EXPECT_FALSE(pane->otherSection()->isVisibleTo(pane.get()));
    pane->setQuery(QString());
    EXPECT_FALSE(placeholder->isVisibleTo(pane.get()));
}

TEST(RuleCategoryRow, ChipsShowEveryRuleFolderWithItsReasonWithoutBackquotes)
{
    // The two texts are joined with a space, and the backquotes around the command are dropped, as
    // a tooltip would show them literally.
    EXPECT_EQ(RuleCategoryRow::chipToolTip("Cargo's build output.", "Run `cargo build` again."),
        QStringLiteral("Cargo's build output. Run cargo build again."));
    RuleCategoryRow row(RuleCategory::nodeBuildCaches, true);
    const QList<QLabel *> chips = row.findChildren<QLabel *>(QStringLiteral("ruleChip"));
    ASSERT_EQ(static_cast<std::size_t>(chips.size()), RuleCatalog::rules(RuleCategory::nodeBuildCaches).size());
    for (QLabel *chip : chips) {
        EXPECT_FALSE(chip->toolTip().contains(QLatin1Char('`')));
        // Plain text keeps QLabel from guessing the format, so a path is shown character for
        // character.
        EXPECT_EQ(chip->textFormat(), Qt::PlainText);
    }
    EXPECT_EQ(chips.front()->text(),
        QString::fromStdString(RuleCatalog::rules(RuleCategory::nodeBuildCaches).front()->artifactPath));
    // "Needs reinstall" marks the categories with a rule that needs a reinstall only.
    const RuleCategoryRow heavy(RuleCategory::nodeDependencies, true);
    const auto *tag = heavy.findChild<ArtifactTag *>(QStringLiteral("confidenceTag"));
    ASSERT_NE(tag, nullptr);
    EXPECT_EQ(tag->kind(), ArtifactTag::Kind::needsReinstall);
    EXPECT_EQ(tag->text(), QStringLiteral("Needs reinstall"));
    EXPECT_EQ(RuleCategoryRow(RuleCategory::pythonCaches, true).findChild<QWidget *>(QStringLiteral("confidenceTag")),
        nullptr);
}

} // namespace

namespace
{

TEST(EcosystemGroupKeys, SpaceOnTheHeaderOpensAndClosesTheGroup)
{
    SettingsFixture fixture;
    RulesPane pane(fixture.model->locations(), fixture.model->totals(), QString());
    pane.show();
    settle();
    QWidget *header = pane.group(Ecosystem::dart)->header();
    // Space and Return both toggle, so Return closes what Space opened. The pane's expanded set
    // and the group's own state must agree, and both change at once, without settle().
    QTest::keyClick(header, Qt::Key_Space);
    EXPECT_TRUE(pane.expanded().contains(Ecosystem::dart));
    EXPECT_TRUE(pane.group(Ecosystem::dart)->isExpanded());
    QTest::keyClick(header, Qt::Key_Return);
    EXPECT_FALSE(pane.group(Ecosystem::dart)->isExpanded());
}

TEST_F(RulesPaneTest, GroupHeadersAreDisclosureButtonsTheKeyboardOpensAndCloses)
{
    open();
    EcosystemGroup *group = pane->group(Ecosystem::node);
    DisclosureHeader *header = group->header();
    QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(header);
    ASSERT_NE(accessible, nullptr);
    EXPECT_EQ(accessible->role(), QAccessible::Button);
    EXPECT_EQ(accessible->text(QAccessible::Name), QStringLiteral("Node"));
    EXPECT_TRUE(accessible->text(QAccessible::Description).isEmpty()) << "the state is a state, not a description";
    EXPECT_TRUE(header->focusPolicy() & Qt::TabFocus);

    // Reads the state afresh on each call, so it gives what a screen reader would get at that
    // moment. Exactly one of expanded and collapsed may be set.
    const auto expanded = [&] {
        const QAccessible::State state = accessible->state();
        EXPECT_TRUE(state.expandable);
        EXPECT_NE(state.expanded, state.collapsed);
        return static_cast<bool>(state.expanded);
    };
    ASSERT_FALSE(expanded());
    // Each key, and whether the group is open after it.
    const std::pair<Qt::Key, bool> keys[] = {
        {Qt::Key_Space, true},
        {Qt::Key_Space, false},
        {Qt::Key_Return, true},
        {Qt::Key_Right, true}, // already open: stays
        {Qt::Key_Left, false},
        {Qt::Key_Left, false}, // already closed: stays
        {Qt::Key_Right, true},
        {Qt::Key_Enter, false},
    };
    // The toolkit passes no change of the expanded state on to screen readers: the focused header says it.
    pane->window()->activateWindow();
    // Keyboard focus needs an active window, and the header makes its announcements while focused,
    // so the test stops here if the window does not become active.
    ASSERT_TRUE(QTest::qWaitForWindowActive(pane->window()));
    header->setFocus(Qt::TabFocusReason);
    AnnouncementRecorder recorder;
    bool was = false;
    for (const auto &[key, open] : keys) {
        // Drops what the previous key announced, so said() holds the words for this key alone.
        recorder.clear();
        QTest::keyClick(header, key);
        settle();
        EXPECT_EQ(group->isExpanded(), open) << QKeySequence(key).toString().toStdString();
        EXPECT_EQ(expanded(), open) << QKeySequence(key).toString().toStdString();
        EXPECT_EQ(group->row(RuleCategory::nodeDependencies)->isVisibleTo(pane.get()), open);
        // Silence is expected if the key changed nothing. For the second Left, was and open are
        // both false, so the list is empty.
        const QStringList said =
            open == was ? QStringList() : QStringList{open ? QStringLiteral("expanded") : QStringLiteral("collapsed")};
        EXPECT_EQ(recorder.said(), said) << QKeySequence(key).toString().toStdString();
        was = open;
    }

    // An assistive tool's press toggles it too.
    ASSERT_TRUE(accessible->actionInterface());
    accessible->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    settle();
    EXPECT_TRUE(group->isExpanded());
}

} // namespace
