/*
 * Drives a real General pane through key presses, clicks and emitted signals, then checks the
 * outcome in the model, the settings read back from disk, and the widgets. GeneralPaneTest gives a
 * test a shown pane over default settings; tests that need other settings, no tray or a replaced
 * cleanup service build their own SettingsFixture first and the pane after it. Widgets are looked
 * up by object name, and a row's help text by climbing from its control to the enclosing FormRow.
 * Most steps call settle() between an action and its checks, while the arrow-key checks on the day
 * fields read the result straight away.
 */
#include "app/settings/GeneralPane.h"

#include "app/settings/DaysField.h"
#include "app/ui/FormRow.h"
#include "app/ui/Stepper.h"
#include "app/ui/ToggleSwitch.h"
#include "tests/app/settings/SettingsTestSupport.h"
#include "tests/app/ui/AnnouncementRecorder.h"

#include <QAccessible>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <algorithm>
#include <future>
#include <gtest/gtest.h>

using namespace quarnel;
using namespace quarnel::test;

namespace
{

// Climbs the parent chain starting with the control itself, so nesting depth inside the row
// doesn't matter. Returns null when no ancestor is a FormRow.
FormRow *rowOf(QWidget *control)
{
    for (QWidget *widget = control; widget; widget = widget->parentWidget()) {
        if (auto *row = qobject_cast<FormRow *>(widget))
            return row;
    }
    return nullptr;
}

// A control outside a FormRow gives an empty string rather than a crash, so a comparison with the
// expected sentence fails in the normal way.
QString helpOf(QWidget *control)
{
    FormRow *row = rowOf(control);
    return row ? row->descriptionLabel()->text() : QString();
}

/// Types `text` into the day field and commits it with Return, as the user would.
void typeDays(DaysField *field, const QString &text)
{
    // Selecting everything first makes the typed characters replace the old number: typing 30 over
    // 7 gives 30, not 730 or 307.
    QLineEdit *edit = field->textField();
    edit->selectAll();
    QTest::keyClicks(edit, text);
    QTest::keyClick(edit, Qt::Key_Return);
}

// Shared setup for tests that start from one set of settings. Each test gets a new fixture and
// pane, so a setting changed in one test doesn't carry into the next.
class GeneralPaneTest : public testing::Test
{
protected:
    // The default argument lets TEST_F construct this without parameters. The pane is built from
    // fixture.environment(), so the fixture has to be complete by then.
    explicit GeneralPaneTest(const AppSettings &settings = AppSettings())
        : fixture(settings)
        , pane(std::make_unique<GeneralPane>(fixture.environment()))
    {
        pane->show();
        settle();
    }

    template <typename T>
    T *find(const QString &name)
    {
        // Searches below the pane only, by type and name together: a widget with the right name
        // but another type counts as missing and fails the test.
        return child<T>(pane.get(), name);
    }

    DaysField *activeDays() { return find<DaysField>(QStringLiteral("activeDaysField")); }

    DaysField *inactiveDays() { return find<DaysField>(QStringLiteral("inactiveDaysField")); }

    QWidget *restoreButton() { return find<QPushButton>(QStringLiteral("restoreActivityDefaultsButton")); }

    // Declared before the pane on purpose. Members are built in this order and destroyed in
    // reverse, so the pane goes away while the models, router and updater it was given still
    // exist.
    SettingsFixture fixture;
    std::unique_ptr<GeneralPane> pane;
};

TEST_F(GeneralPaneTest, DefaultSettingsShowTheDefaults)
{
    auto *menuBar = find<ToggleSwitch>(QStringLiteral("showMenuBarExtraSwitch"));
    // These values come from a default AppSettings saved and loaded again by the fixture, so the
    // test pins the defaults as well as how the pane shows them.
    EXPECT_TRUE(menuBar->isChecked());
    EXPECT_TRUE(menuBar->isEnabled());
    EXPECT_EQ(helpOf(menuBar), QStringLiteral("See reclaimable space and start a scan from the system tray."));

    auto *source = find<QComboBox>(QStringLiteral("activitySourcePicker"));
    EXPECT_EQ(source->currentText(), QStringLiteral("Last Git activity"));
    EXPECT_EQ(source->count(), 2);
    EXPECT_EQ(source->itemText(1), QStringLiteral("Last file change"));
    EXPECT_EQ(helpOf(source),
        QStringLiteral("Uses the last commit, checkout, merge or pull. Projects outside Git use file changes."));

    EXPECT_EQ(activeDays()->textField()->text(), QStringLiteral("7"));
    EXPECT_EQ(inactiveDays()->textField()->text(), QStringLiteral("21"));
    EXPECT_EQ(activeDays()->unitLabel()->text(), QStringLiteral("days"));
    // Asks whether the button would show if the pane did, so the answer depends on the button's
    // own hidden state and not on the window. With 7 and 21 days and Git activity there is nothing
    // to restore.
    EXPECT_FALSE(restoreButton()->isVisibleTo(pane.get()));

    auto *fold = find<QComboBox>(QStringLiteral("minorEcosystemPicker"));
    EXPECT_EQ(fold->currentText(), QStringLiteral("Under 3%"));
    QStringList choices;
    for (int index = 0; index < fold->count(); ++index)
        choices << fold->itemText(index);
    // Order matters as much as wording: the fold tests pick by index, where 0 is Never, 2 is Under
    // 2% and 5 is Under 10%.
    EXPECT_EQ(choices,
        (QStringList{QStringLiteral("Never"),
            QStringLiteral("Under 1%"),
            QStringLiteral("Under 2%"),
            QStringLiteral("Under 3%"),
            QStringLiteral("Under 5%"),
            QStringLiteral("Under 10%")}));

    auto *dryRun = find<ToggleSwitch>(QStringLiteral("dryRunSwitch"));
    EXPECT_FALSE(dryRun->isChecked());
    EXPECT_TRUE(dryRun->isEnabled());
    EXPECT_EQ(helpOf(dryRun),
        QStringLiteral("Run every safety check and show what would be removed, without moving anything."));
}

// Each row: the field typed into, what is typed, the stored pair before, the stored pair after.
struct DaysCase {
    // Becomes the last part of the test's name, so it must be unique in the table and hold only
    // letters, digits and underscores.
    const char *name;
    // True types into the active field, false into the inactive one. The other field is never
    // touched, so a change in it comes from the pair being normalised.
    bool intoActive;
    const char *typed;
    int activeBefore;
    int inactiveBefore;
    int activeAfter;
    int inactiveAfter;
};

// Kept apart from GeneralPaneTest because each row needs its own stored pair before the pane is
// built.
class DaysFieldTable : public testing::TestWithParam<DaysCase>
{
};

// One commit is followed through every place that holds the number: model, file, text field,
// stepper and unit. For example, 5 typed into the inactive field over 7 and 21 must give 5 and 5
// everywhere, because active days may not exceed inactive days.
TEST_P(DaysFieldTable, CommittedTextIsClampedNormalisedSavedAndShownAgain)
{
    const DaysCase &row = GetParam();
    AppSettings settings;
    // Git activity is the default source, so a row varies only the two day counts.
    settings.activity = ActivitySettings(row.activeBefore, row.inactiveBefore, ActivitySource::gitActivity);
    SettingsFixture fixture(settings);
    GeneralPane pane(fixture.environment());
    pane.show();
    settle();
    auto *active = child<DaysField>(&pane, QStringLiteral("activeDaysField"));
    auto *inactive = child<DaysField>(&pane, QStringLiteral("inactiveDaysField"));

    typeDays(row.intoActive ? active : inactive, QString::fromUtf8(row.typed));
    settle();

    // Both halves are checked although one was typed, since raising active can push inactive up
    // and lowering inactive can pull active down.
    EXPECT_EQ(fixture.model->locations().settings().activity.activeDays(), row.activeAfter);
    EXPECT_EQ(fixture.model->locations().settings().activity.inactiveDays(), row.inactiveAfter);
    // settings.json holds what the window shows.
    EXPECT_EQ(fixture.savedSettings().activity, fixture.model->locations().settings().activity);
    // Plain digits are expected whatever was typed: 1,000 comes back as 365 and 0 as 1.
    EXPECT_EQ(active->textField()->text(), QString::number(row.activeAfter));
    EXPECT_EQ(inactive->textField()->text(), QString::number(row.inactiveAfter));
    // The stepper keeps a value of its own. Were it left behind, the next step would start from
    // the old number.
    EXPECT_EQ(active->stepper()->value(), row.activeAfter);
    EXPECT_EQ(inactive->stepper()->value(), row.inactiveAfter);
    EXPECT_EQ(active->unitLabel()->text(), row.activeAfter == 1 ? QStringLiteral("day") : QStringLiteral("days"));
}

// The rows cover both ends of the range 1 to 365 and both directions of the push. -4 in the
// inactive field becomes 1 and pulls active from 7 to 1; 99999999999 doesn't fit a 32-bit int and
// must still end at 365, not wrap or count as rejected. The 1,000 row relies on the en_US default
// locale that the test program's main sets, where the comma groups thousands.
INSTANTIATE_TEST_SUITE_P(Days,
    DaysFieldTable,
    testing::Values(DaysCase{"raisingActivePushesInactive", true, "30", 7, 21, 30, 30},
        DaysCase{"loweringInactivePullsActive", false, "5", 7, 21, 5, 5},
        DaysCase{"zeroStoresOne", true, "0", 7, 21, 1, 21},
        DaysCase{"negativeStoresOne", false, "-4", 7, 21, 1, 1},
        DaysCase{"overTheRangeStores365", false, "400", 7, 21, 7, 365},
        DaysCase{"hugeNumberStores365", true, "99999999999", 7, 21, 365, 365},
        DaysCase{"lettersChangeNothing", true, "abc", 10, 40, 10, 40},
        DaysCase{"emptyChangesNothing", false, "", 10, 40, 10, 40},
        DaysCase{"groupedThousandsClamp", true, "1,000", 7, 21, 365, 365},
        DaysCase{"sameValueShownAgain", true, "7", 7, 21, 7, 21},
        DaysCase{"oneShowsDay", false, "1", 1, 21, 1, 1}),
    [](const testing::TestParamInfo<DaysCase> &info) {
        // Replaces the numeric suffix googletest would use, so a failure names its row.
        return std::string(info.param.name);
    });

// Covers commits that leave the stored value as it was. A field refreshed only when the settings
// change would keep showing the rejected text.
TEST_F(GeneralPaneTest, RejectedTextIsReplacedByTheStoredValueEvenWhenNothingChanged)
{
    QLineEdit *edit = activeDays()->textField();
    edit->selectAll();
    QTest::keyClicks(edit, QStringLiteral("abc"));
    // While typing, nothing is written.
    EXPECT_EQ(fixture.model->locations().settings().activity.activeDays(), 7);
    QTest::keyClick(edit, Qt::Key_Return);
    EXPECT_EQ(edit->text(), QStringLiteral("7"));

    // Typing 0 over a stored 1 stores nothing new, and the field shows 1 again.
    typeDays(activeDays(), QStringLiteral("1"));
    // 0 is clamped to 1, which is already stored, so the text has to be put back without any
    // change in the model to prompt it.
    typeDays(activeDays(), QStringLiteral("0"));
    EXPECT_EQ(edit->text(), QStringLiteral("1"));
    EXPECT_EQ(activeDays()->unitLabel()->text(), QStringLiteral("day"));
}

// Steps at both ends must stop there, not wrap: from 1 down stays 1, from 365 up stays 365. The
// step from 1 to 2 shows that the stepper does work between them.
TEST_F(GeneralPaneTest, StepperStaysWithinTheRange)
{
    typeDays(activeDays(), QStringLiteral("1"));
    Stepper *stepper = activeDays()->stepper();
    stepper->stepBy(-1);
    settle();
    EXPECT_EQ(fixture.model->locations().settings().activity.activeDays(), 1);
    stepper->stepBy(1);
    settle();
    EXPECT_EQ(fixture.model->locations().settings().activity.activeDays(), 2);
    EXPECT_EQ(activeDays()->textField()->text(), QStringLiteral("2"));

    typeDays(inactiveDays(), QStringLiteral("365"));
    inactiveDays()->stepper()->stepBy(1);
    settle();
    EXPECT_EQ(fixture.savedSettings().activity.inactiveDays(), 365);
}

TEST_F(GeneralPaneTest, RestoreDefaultsAppearsWithChangesAndBringsTheDefaultsBack)
{
    // Also pushes inactive days from 21 to 30, so restoring has two numbers to bring back.
    typeDays(activeDays(), QStringLiteral("30"));
    settle();
    EXPECT_TRUE(restoreButton()->isVisibleTo(pane.get()));

    QTest::mouseClick(restoreButton(), Qt::LeftButton);
    settle();
    EXPECT_EQ(fixture.savedSettings().activity, ActivitySettings());
    EXPECT_FALSE(restoreButton()->isVisibleTo(pane.get()));
    EXPECT_EQ(activeDays()->textField()->text(), QStringLiteral("7"));
    EXPECT_EQ(inactiveDays()->textField()->text(), QStringLiteral("21"));

    // Another source alone is a change too, and switches the help text.
    auto *source = find<QComboBox>(QStringLiteral("activitySourcePicker"));
    source->setCurrentIndex(1);
    // setCurrentIndex alone doesn't emit activated, the signal Qt reserves for a choice made by
    // the user, so the test emits it to stand for a real pick.
    emit source->activated(1);
    settle();
    EXPECT_EQ(fixture.savedSettings().activity.source(), ActivitySource::fileModification);
    EXPECT_EQ(helpOf(source),
        QStringLiteral(
            "Uses the newest file change. Editors and tools that touch files can make old projects look active."));
    EXPECT_TRUE(restoreButton()->isVisibleTo(pane.get()));
    QTest::mouseClick(restoreButton(), Qt::LeftButton);
    settle();
    // The picker itself must go back too, not just the stored source.
    EXPECT_EQ(source->currentText(), QStringLiteral("Last Git activity"));
}

TEST_F(GeneralPaneTest, FoldChoicesStoreTheirPercent)
{
    auto *fold = find<QComboBox>(QStringLiteral("minorEcosystemPicker"));
    // The first and last choices, where index and percent differ most clearly: index 5 stores 10,
    // so a pane that stored the index would fail.
    for (const auto &[index, percent] : {std::pair{0, 0}, std::pair{5, 10}}) {
        emit fold->activated(index);
        settle();
        EXPECT_EQ(fixture.savedSettings().minorEcosystemPercent, percent);
        // Only the signal was emitted and the picker's index was not set here, so it can match
        // only if the pane moved the picker to the stored percent.
        EXPECT_EQ(fold->currentIndex(), index);
    }
}

TEST(GeneralPaneFold, StoredPercentOutsideTheChoicesShowsAsItIsUntilAChoiceIsPicked)
{
    AppSettings settings;
    // 7 lies between the choices 5 and 10 and equals neither. It must be shown as it is, not
    // rounded to a neighbour.
    settings.minorEcosystemPercent = 7;
    SettingsFixture fixture(settings);
    GeneralPane pane(fixture.environment());
    settle();
    auto *fold = child<QComboBox>(&pane, QStringLiteral("minorEcosystemPicker"));
    // With no current item a combo box shows its placeholder, which is how 7% appears without
    // becoming a choice.
    EXPECT_EQ(fold->currentIndex(), -1);
    EXPECT_EQ(fold->placeholderText(), QStringLiteral("7%"));
    EXPECT_EQ(fold->count(), 6); // no seventh choice
    // Opening the pane must not write anything back: the odd value stays on disk until the user
    // picks another.
    EXPECT_EQ(fixture.savedSettings().minorEcosystemPercent, 7);

    emit fold->activated(2);
    settle();
    EXPECT_EQ(fixture.savedSettings().minorEcosystemPercent, 2);
    EXPECT_EQ(fold->currentText(), QStringLiteral("Under 2%"));
}

TEST_F(GeneralPaneTest, SwitchesWriteTheirSettings)
{
    auto *menuBar = find<ToggleSwitch>(QStringLiteral("showMenuBarExtraSwitch"));
    // The menu bar switch starts on and the dry run switch off, so one click on each tests both
    // directions.
    menuBar->click();
    settle();
    EXPECT_FALSE(fixture.savedSettings().showMenuBarExtra);
    EXPECT_FALSE(menuBar->isChecked());

    auto *dryRun = find<ToggleSwitch>(QStringLiteral("dryRunSwitch"));
    dryRun->click();
    settle();
    EXPECT_TRUE(fixture.savedSettings().dryRun);

    // A change made elsewhere shows at once.
    AppSettings settings = fixture.model->locations().settings();
    // Both values are the opposite of what the clicks left, and they go in through the model, so
    // the switches can follow only by listening to it.
    settings.dryRun = false;
    settings.showMenuBarExtra = true;
    fixture.model->locations().setSettings(settings);
    settle();
    EXPECT_FALSE(dryRun->isChecked());
    EXPECT_TRUE(menuBar->isChecked());
}

TEST(GeneralPaneTray, WithoutASystemTrayTheMenuBarSwitchIsDisabledAndKeepsTheSetting)
{
    SettingsFixture fixture;
    // The environment's callable reads this field when called, so it is set before the pane is
    // built and can ask.
    fixture.hasTray = false;
    GeneralPane pane(fixture.environment());
    settle();
    auto *menuBar = child<ToggleSwitch>(&pane, QStringLiteral("showMenuBarExtraSwitch"));
    EXPECT_FALSE(menuBar->isEnabled());
    // Disabled but still checked: a missing tray must not overwrite the user's stored choice.
    EXPECT_TRUE(menuBar->isChecked());
    EXPECT_EQ(helpOf(menuBar), QStringLiteral("This desktop has no system tray, so Quarnel can't show itself there."));
    EXPECT_TRUE(fixture.model->locations().settings().showMenuBarExtra);
}

TEST_F(GeneralPaneTest, DryRunIsLockedWhileACleanupWaitsOrRuns)
{
    auto *dryRun = find<ToggleSwitch>(QStringLiteral("dryRunSwitch"));
    const QString lockedHelp =
        QStringLiteral("Can't be changed while a cleanup is waiting for confirmation or running.");

    // Puts the model in the waiting state directly, with an empty plan, so no project, selection
    // or running cleanup is needed.
    fixture.model->cleanup().setPendingCleanup(
        PendingCleanup{"ID", "Clean 1 selected item(s)", CleanupPlan{}, false, {}});
    settle();
    EXPECT_FALSE(dryRun->isEnabled());
    EXPECT_EQ(helpOf(dryRun), lockedHelp);
    dryRun->click(); // a disabled switch takes no click
    EXPECT_FALSE(fixture.model->locations().settings().dryRun);

    // The confirmation dismissed: unlocked again, also while a result is shown.
    fixture.model->cleanup().setPendingCleanup(std::nullopt);
    // A finished result is set right after the pending cleanup is cleared, so the check below
    // shows that a result alone doesn't lock the switch.
    fixture.model->cleanup().setFinishedCleanup(FinishedCleanup{"ID", CleanupReport{}, std::nullopt});
    settle();
    EXPECT_TRUE(dryRun->isEnabled());
    EXPECT_EQ(helpOf(dryRun),
        QStringLiteral("Run every safety check and show what would be removed, without moving anything."));
}

TEST_F(GeneralPaneTest, UpdatesShowWhereTheyComeFromAndNoSwitch)
{
    // Nothing here checks or downloads by itself, so nothing offers to switch that on or off.
    EXPECT_FALSE(pane->findChild<ToggleSwitch *>(QStringLiteral("automaticChecksSwitch")));
    EXPECT_FALSE(pane->findChild<ToggleSwitch *>(QStringLiteral("automaticDownloadsSwitch")));
    auto *checkNow = find<QPushButton>(QStringLiteral("checkNowButton"));
    // The find helper only records a failure and still returns null, so this stops the test before
    // the pointer is used.
    ASSERT_TRUE(checkNow);
    EXPECT_EQ(checkNow->accessibleName(), QStringLiteral("Check Now"));
    EXPECT_EQ(checkNow->accessibleDescription(),
        QStringLiteral("Updates to Quarnel come through your system's package manager."));
    const FormRow *row = rowOf(checkNow);
    ASSERT_TRUE(row);
    EXPECT_EQ(row->findChildren<ToggleSwitch *>().size(), 0);
    const QList<QLabel *> labels = row->findChildren<QLabel *>();
    // The row may hold several labels, such as a title, so one match is enough.
    const bool sentenceShown = std::ranges::any_of(labels, [](const QLabel *label) {
        return label->text() == QStringLiteral("Updates to Quarnel come through your system's package manager.");
    });
    EXPECT_TRUE(sentenceShown);
    // Searches the whole pane, not just the update row, so such wording can't turn up elsewhere
    // either.
    for (const QLabel *label : pane->findChildren<QLabel *>()) {
        EXPECT_FALSE(label->text().contains(QStringLiteral("Once a day"))) << label->text().toStdString();
        EXPECT_FALSE(label->text().contains(QStringLiteral("signed"))) << label->text().toStdString();
    }

    QTest::mouseClick(checkNow, Qt::LeftButton);
    // The fake backend counts checks asked for by the user: one click must give exactly one.
    EXPECT_EQ(fixture.backend().userChecks, 1);
    // The fixture's backend starts out able to check, so the button was enabled until now and has
    // to follow the change while the pane is open.
    fixture.backend().setCanCheck(false);
    settle();
    EXPECT_FALSE(checkNow->isEnabled());
}

TEST_F(GeneralPaneTest, CleanupHistoryOpensTheHistoryWindowOnceItsSceneExists)
{
    auto *history = find<QPushButton>(QStringLiteral("cleanupHistoryButton"));
    EXPECT_FALSE(history->isEnabled());
    // Registered after the pane was built, so the button must react to the router and not only
    // look once at construction.
    fixture.registerHistory();
    settle();
    ASSERT_TRUE(history->isEnabled());
    QTest::mouseClick(history, Qt::LeftButton);
    QWidget *window = fixture.router.window(WindowID::history);
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->isVisible());
    QTest::mouseClick(history, Qt::LeftButton);
    // The second click must reuse the window: the same pointer means no second one was made.
    EXPECT_EQ(fixture.router.window(WindowID::history), window);
}

// Checks both pickers through Qt's accessibility interface and a recorder of announcements,
// separating a choice made by key from one set in code.
TEST_F(GeneralPaneTest, PickersAreNamedByTheirLabelAndChoiceAndSayAChoiceMadeWithTheArrows)
{
    const struct {
        const char *objectName;
        const char *label;
        // Must be 0 or 1: the loop starts the picker on the other of the two and presses a single
        // arrow to reach this one.
        int pickIndex;
        const char *picked;
    } cases[] = {
        {"activitySourcePicker", "Judge activity by", 1, "Last file change"},
        {"minorEcosystemPicker", "Fold minor ecosystems", 0, "Never"},
    };

    AnnouncementRecorder recorder;
    // Keyboard focus needs an active window; without this the hasFocus check below could not pass.
    pane->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(pane.get()));
    for (const auto &c : cases) {
        auto *picker = find<QComboBox>(QString::fromUtf8(c.objectName));
        QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(picker);
        ASSERT_NE(accessible, nullptr) << c.objectName;
        EXPECT_EQ(accessible->role(), QAccessible::ComboBox) << c.objectName;
        // Screen readers say a focused combo box by its name: the label, then the choice.
        EXPECT_EQ(accessible->text(QAccessible::Name),
            QString::fromUtf8(c.label) + QStringLiteral(", ") + picker->currentText());
        EXPECT_EQ(accessible->text(QAccessible::Value), picker->currentText()) << c.objectName;
        // The choices are its child, the list the pop-up shows.
        ASSERT_EQ(accessible->childCount(), 1) << c.objectName;
        EXPECT_EQ(accessible->child(0)->object(), picker->view()) << c.objectName;
        EXPECT_EQ(accessible->indexOfChild(accessible->child(0)), 0);

        // A choice made with the arrows on the focused, closed picker is said; the name follows it.
        picker->setFocus();
        ASSERT_TRUE(picker->hasFocus()) << c.objectName;
        ASSERT_TRUE(picker->window()->isActiveWindow()) << c.objectName;
        recorder.clear();
        // For a pick of 1 the picker starts at 0 and Down moves it to 1; for a pick of 0 it starts
        // at 1 and Up moves it to 0. Starting on the target would leave the key nothing to change.
        picker->setCurrentIndex(c.pickIndex == 0 ? 1 : 0);
        QTest::keyClick(picker, c.pickIndex == 0 ? Qt::Key_Up : Qt::Key_Down);
        settle();
        EXPECT_EQ(picker->currentIndex(), c.pickIndex) << c.objectName;
        // Compares the whole list, so a choice said twice fails as well as one not said.
        EXPECT_EQ(recorder.said(), QStringList{QString::fromUtf8(c.picked)}) << c.objectName;
        EXPECT_EQ(accessible->text(QAccessible::Name),
            QString::fromUtf8(c.label) + QStringLiteral(", ") + QString::fromUtf8(c.picked));
        EXPECT_EQ(accessible->text(QAccessible::Value), QString::fromUtf8(c.picked));
        // A choice the pane sets (from the settings) is not the user's: nothing is said.
        recorder.clear();
        picker->setCurrentIndex(c.pickIndex == 0 ? 1 : 0);
        EXPECT_TRUE(recorder.said().isEmpty()) << c.objectName;
        picker->setCurrentIndex(c.pickIndex);
    }
    // Never was picked with the arrow key, so the stored percent went from the default 3 to 0: the
    // keyboard path saves as well as speaks.
    EXPECT_EQ(fixture.savedSettings().minorEcosystemPercent, 0);
}

TEST_F(GeneralPaneTest, CleanupHistoryIsNamedByItsTitleAndDescribedByItsRow)
{
    auto *history = find<QPushButton>(QStringLiteral("cleanupHistoryButton"));
    QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(history);
    ASSERT_NE(accessible, nullptr);
    EXPECT_EQ(accessible->text(QAccessible::Name), QStringLiteral("Cleanup History…"));
    const QString description = accessible->text(QAccessible::Description);
    // Only the opening and one later sentence are pinned, so the text between them can change
    // without breaking this test.
    EXPECT_TRUE(description.startsWith(QStringLiteral("Removed items go to the Trash. "))) << description.toStdString();
    EXPECT_TRUE(description.contains(QStringLiteral("Permanent deletion is not supported.")))
        << description.toStdString();
}

// Covers keyboard use of the day fields: Tab goes straight from one to the other, and Up and Down
// step the number and save it without Return.
TEST_F(GeneralPaneTest, EachDaysFieldIsOneFocusStopWhoseArrowKeysStepIt)
{
    QLineEdit *active = activeDays()->textField();
    QLineEdit *inactive = inactiveDays()->textField();
    // Between one field and the next in the Tab order there is nothing else that Tab stops at.
    std::vector<QWidget *> between;
    for (QWidget *widget = active->nextInFocusChain(); widget && widget != inactive;
         widget = widget->nextInFocusChain()) {
        // Counts only what Tab would really stop at: a widget that accepts Tab focus, is not
        // hidden and is enabled. Others may lie in the chain without harm.
        if ((widget->focusPolicy() & Qt::TabFocus) && widget->isVisibleTo(pane.get()) && widget->isEnabled())
            between.push_back(widget);
        // The focus chain is a ring, so coming back to the start means the inactive field was not
        // met. Stopping here also keeps the loop from running forever.
        ASSERT_NE(widget, active) << "the inactive field is not after the active one";
    }
    // The message after the check is evaluated only on failure, when the list has a first element.
    EXPECT_TRUE(between.empty()) << between.front()->metaObject()->className();
    EXPECT_FALSE(activeDays()->stepper()->focusPolicy() & Qt::TabFocus);

    QTest::keyClick(active, Qt::Key_Up);
    // Read with no settle() before it, so the key press must have saved by the time it returns.
    EXPECT_EQ(fixture.savedSettings().activity.activeDays(), 8);
    EXPECT_EQ(active->text(), QStringLiteral("8"));
    QTest::keyClick(active, Qt::Key_Down);
    QTest::keyClick(active, Qt::Key_Down);
    // Two Down presses from 8 give 6.
    EXPECT_EQ(fixture.savedSettings().activity.activeDays(), 6);
    EXPECT_EQ(activeDays()->stepper()->value(), 6);

    // What was typed counts before the step: 30, then Up, is 31 (and the inactive days follow the normalisation).
    active->selectAll();
    QTest::keyClicks(active, QStringLiteral("30"));
    QTest::keyClick(active, Qt::Key_Up);
    // Stepping from the stored 6 would give 7; 31 shows that the uncommitted 30 was taken first.
    // Inactive days rise from 21 to 31 with it.
    EXPECT_EQ(fixture.savedSettings().activity.activeDays(), 31);
    EXPECT_EQ(active->text(), QStringLiteral("31"));

    // At the end of the range the key changes nothing.
    inactive->selectAll();
    QTest::keyClicks(inactive, QStringLiteral("365"));
    QTest::keyClick(inactive, Qt::Key_Return);
    QTest::keyClick(inactive, Qt::Key_Up);
    EXPECT_EQ(fixture.savedSettings().activity.inactiveDays(), 365);
    EXPECT_EQ(inactive->text(), QStringLiteral("365"));
}

} // namespace

namespace
{

// Runs a cleanup through the model's own request and confirm steps and holds it midway, so the
// locked state can be checked without depending on timing.
TEST(GeneralPaneDryRun, LockedWhileACleanupRunsAndFreedWhenItEnds)
{
    std::promise<void> release;
    // A shared future can be copied, so the lambda below can hold its own copy and be copied along
    // with the services.
    std::shared_future<void> released = release.get_future().share();
    AppModelServices services = ModelFixture::services();
    services.runCleanup = [released](const CleanupExecutor &, const CleanupPlan &plan, const auto &, bool dryRun) {
        // Keeps the cleanup running until the test sets the promise. It has to block a thread
        // other than the test's, which goes on to make its checks and then releases it.
        released.wait();
        CleanupReport report;
        report.dryRun = dryRun;
        // Builds the report from the plan alone, one outcome for each item, without touching a
        // file.
        for (const CleanupItem &item : plan.items)
            report.outcomes.push_back(CleanupOutcome{item, CleanupOutcome::Status::wouldTrash(), std::nullopt, false});
        return report;
    };
    SettingsFixture fixture(AppSettings(), {}, services);
    const std::string root = fixture.models.root();
    AppSettings settings = fixture.models.settingsWithRoot();
    // Set before the cleanup is requested, so the held run is a dry run.
    settings.dryRun = true;
    fixture.model->locations().setSettings(settings);
    // Hands the project to the model directly instead of scanning for it. The path selected below
    // must match this artifact's path exactly.
    AppModelTestAccess::setProjects(*fixture.model,
        {makeProject(
            root + "/web", {Ecosystem::node}, {makeArtifact(root + "/web/node_modules", "node.node_modules", 10)})});
    fixture.model->browse().setArtifactSelected(root + "/web/node_modules", true);

    GeneralPane pane(fixture.environment());
    auto *dryRun = child<ToggleSwitch>(&pane, QStringLiteral("dryRunSwitch"));
    // Requesting only creates the pending cleanup; confirming it starts the run. The pending check
    // between them makes sure there is something to confirm.
    fixture.model->cleanup().requestCleanupOfSelection();
    ASSERT_TRUE(fixture.model->cleanup().pendingCleanup());
    fixture.model->cleanup().confirmPendingCleanup();
    settle();
    // Without this check the switch could be locked merely because the cleanup was still pending,
    // and the running state would go untested.
    ASSERT_TRUE(fixture.model->cleanup().isCleaning());
    EXPECT_FALSE(dryRun->isEnabled());
    EXPECT_EQ(
        helpOf(dryRun), QStringLiteral("Can't be changed while a cleanup is waiting for confirmation or running."));

    release.set_value();
    // The run ends on its own time after the release, so the test handles events until the model
    // says so, or fails when the wait times out.
    EXPECT_TRUE(QTest::qWaitFor([&] {
        return !fixture.model->cleanup().isCleaning();
    }));
    settle();
    // The result is still held by the model here, and the switch must be free all the same.
    EXPECT_TRUE(fixture.model->cleanup().finishedCleanup().has_value());
    EXPECT_TRUE(dryRun->isEnabled());
}

} // namespace
