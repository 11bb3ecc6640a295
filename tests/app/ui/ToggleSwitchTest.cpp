/*
 * Drives a real toggle switch in a shown window by keyboard, mouse, code and the accessibility
 * interface, and checks its state and signals after each step. The tests separate two kinds of
 * change: those made by a user, which emit clicked, and those made by code, which emit only change
 * signals. They also cover the mixed state, which code can set and a press leaves. The steps
 * within a test build on each other, so signal counts are running totals.
 */
#include "app/ui/ToggleSwitch.h"

#include "tests/app/ui/KitTestSupport.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

using namespace quarnel;

namespace
{

// The window owns the switch and deletes it. The window is declared first, so it already exists
// when the switch's initialiser takes its address.
struct Shown {
    QWidget window;
    ToggleSwitch *toggle = new ToggleSwitch(&window);

    Shown()
    {
        toggle->setAccessibleName(QStringLiteral("Dry run"));
        window.show();
        toggle->setFocus();
    }
};

} // namespace

TEST(ToggleSwitch, SpaceAndClicksToggleAndCountAsTheUsersDoing)
{
    Shown shown;
    ToggleSwitch *toggle = shown.toggle;
    // clicked reports user activation, while toggled reports each change of the checked value,
    // whatever caused it.
    QSignalSpy clicked(toggle, &QAbstractButton::clicked);
    QSignalSpy toggled(toggle, &QAbstractButton::toggled);

    QTest::keyClick(toggle, Qt::Key_Space);
    EXPECT_TRUE(toggle->isChecked());
    QTest::mouseClick(toggle, Qt::LeftButton);
    EXPECT_FALSE(toggle->isChecked());
    EXPECT_EQ(clicked.count(), 2);

    // A programmatic change (the view following the model) is no click, so it never writes back.
    toggle->setChecked(true);
    EXPECT_EQ(clicked.count(), 2);
    // Two changes by the user and one by code make three.
    EXPECT_EQ(toggled.count(), 3);

    // The switch is on at this point, so a press that got through would turn it off and show up
    // below.
    toggle->setEnabled(false);
    QTest::keyClick(toggle, Qt::Key_Space);
    QTest::mouseClick(toggle, Qt::LeftButton);
    EXPECT_TRUE(toggle->isChecked()) << "a disabled switch does not move";
    EXPECT_EQ(clicked.count(), 2);
}

TEST(ToggleSwitch, MixedStateTurnsOnWhenPressed)
{
    Shown shown;
    ToggleSwitch *toggle = shown.toggle;
    QSignalSpy states(toggle, &ToggleSwitch::checkStateChanged);
    toggle->setChecked(true);
    toggle->setCheckState(Qt::PartiallyChecked);
    EXPECT_EQ(toggle->checkState(), Qt::PartiallyChecked);
    EXPECT_FALSE(toggle->isChecked());
    // Going from on to mixed changes both the checked value and the mixed flag, yet must give one
    // signal. The two reports are Checked and then PartiallyChecked.
    ASSERT_EQ(states.count(), 2) << "one report per change, none for its halves";
    EXPECT_EQ(states[1][0].value<Qt::CheckState>(), Qt::PartiallyChecked);

    QSignalSpy clicked(toggle, &QAbstractButton::clicked);
    // Mixed counts as not checked, so a press leads to on and the next one to off; pressing never
    // returns to mixed.
    QTest::keyClick(toggle, Qt::Key_Space);
    EXPECT_EQ(toggle->checkState(), Qt::Checked);
    ASSERT_EQ(clicked.count(), 1);
    EXPECT_TRUE(clicked[0][0].toBool());
    QTest::keyClick(toggle, Qt::Key_Space);
    EXPECT_EQ(toggle->checkState(), Qt::Unchecked);

    // isChecked() is already false while mixed, so this call leaves the checked value as it was
    // and must still clear the mixed state.
    toggle->setCheckState(Qt::PartiallyChecked);
    toggle->setChecked(false);
    EXPECT_EQ(toggle->checkState(), Qt::Unchecked) << "any explicit check state ends the mixed one";
}

TEST(ToggleSwitch, AssistiveToolsSeeACheckBoxTheyCanToggle)
{
    Shown shown;
    ToggleSwitch *toggle = shown.toggle;
    QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(toggle);
    ASSERT_NE(accessible, nullptr);
    EXPECT_EQ(accessible->role(), QAccessible::CheckBox);
    EXPECT_EQ(accessible->text(QAccessible::Name), QStringLiteral("Dry run"));
    EXPECT_TRUE(accessible->state().checkable);
    EXPECT_FALSE(accessible->state().checked);

    QAccessibleActionInterface *actions = accessible->actionInterface();
    ASSERT_NE(actions, nullptr);
    ASSERT_TRUE(actions->actionNames().contains(QAccessibleActionInterface::toggleAction()));
    QSignalSpy clicked(toggle, &QAbstractButton::clicked);
    // The accessible action has to take the same path as a press, so code listening to clicked
    // also hears changes made through assistive tools.
    actions->doAction(QAccessibleActionInterface::toggleAction());
    EXPECT_TRUE(toggle->isChecked());
    EXPECT_EQ(clicked.count(), 1);
    EXPECT_TRUE(accessible->state().checked);

    toggle->setCheckState(Qt::PartiallyChecked);
    // Mixed is reported by its own flag, and checked must be off at the same time.
    EXPECT_TRUE(accessible->state().checkStateMixed);
    EXPECT_FALSE(accessible->state().checked);
}
