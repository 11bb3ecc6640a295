/*
 * Tests a bounded integer control through direct calls, through keys and clicks, and through the
 * accessibility interfaces. All routes end in the same clamped value, and the spies separate two
 * signals: stepped for a change made by the user or by stepBy, valueChanged also for one made by
 * setValue. The expected counts are cumulative within each test, so inserting an action shifts
 * those after it.
 */
#include "app/ui/Stepper.h"

#include "tests/app/ui/KitTestSupport.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QAccessibleValueInterface>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>
#include <limits>

using namespace quarnel;

TEST(Stepper, NeverLeavesItsRange)
{
    Stepper stepper;
    stepper.setRange(1, 365);
    EXPECT_EQ(stepper.value(), 1) << "the value moves into a new range";

    const struct {
        int set;
        int expected;
    } cases[] = {{0, 1}, {-5, 1}, {1, 1}, {7, 7}, {365, 365}, {366, 365}, {std::numeric_limits<int>::max(), 365}};

    for (const auto &c : cases) {
        stepper.setValue(c.set);
        EXPECT_EQ(stepper.value(), c.expected) << c.set;
    }
    // One below the maximum: the first step reaches 365 and is reported, the second is clamped to
    // 365 and is not.
    stepper.setValue(364);
    QSignalSpy stepped(&stepper, &Stepper::stepped);
    stepper.stepBy(1);
    stepper.stepBy(1);
    EXPECT_EQ(stepper.value(), 365);
    EXPECT_EQ(stepped.count(), 1) << "a step that changes nothing is not reported";
    stepper.setValue(1);
    stepper.stepBy(-1);
    EXPECT_EQ(stepper.value(), 1);
    // The largest downward step an int can hold must end at the minimum, not wrap round to a high
    // value.
    stepper.stepBy(std::numeric_limits<int>::min());
    EXPECT_EQ(stepper.value(), 1);
    // A reversed range collapses onto its minimum: 10 to 5 becomes 10 to 10, and the value moves
    // up from 1 to 10.
    stepper.setRange(10, 5);
    EXPECT_EQ(stepper.minimum(), 10);
    EXPECT_EQ(stepper.maximum(), 10);
    EXPECT_EQ(stepper.value(), 10);
}

TEST(Stepper, ArrowsKeysAndClicksStepByOne)
{
    QWidget window;
    auto *stepper = new Stepper(&window);
    stepper->setRange(1, 365);
    stepper->setValue(7);
    window.show();
    stepper->setFocus();
    QSignalSpy stepped(stepper, &Stepper::stepped);
    QSignalSpy changed(stepper, &Stepper::valueChanged);

    QTest::keyClick(stepper, Qt::Key_Up);
    EXPECT_EQ(stepper->value(), 8);
    QTest::keyClick(stepper, Qt::Key_Down);
    QTest::keyClick(stepper, Qt::Key_Down);
    EXPECT_EQ(stepper->value(), 6);

    // Four pixels above and below the middle, one point in each arrow's half. Both are derived
    // from the widget's size, so they hold for any height that leaves room for them.
    const QPoint upper(stepper->width() / 2, stepper->height() / 2 - 4);
    const QPoint lower(stepper->width() / 2, stepper->height() / 2 + 4);
    QTest::mouseClick(stepper, Qt::LeftButton, {}, upper);
    EXPECT_EQ(stepper->value(), 7);
    QTest::mouseClick(stepper, Qt::LeftButton, {}, lower);
    EXPECT_EQ(stepper->value(), 6);
    // Three keys and two clicks, each of which changed the value. The spies were created after
    // setValue(7), so that change is not counted.
    EXPECT_EQ(stepped.count(), 5);
    ASSERT_EQ(changed.count(), 5);

    stepper->setValue(100);
    EXPECT_EQ(stepped.count(), 5) << "the view's own update is not the user's step";
    EXPECT_EQ(changed.count(), 6);
}

TEST(Stepper, AssistiveToolsSeeASpinBoxWithItsValue)
{
    QWidget window;
    auto *stepper = new Stepper(&window);
    stepper->setAccessibleName(QStringLiteral("Active if touched within"));
    stepper->setRange(1, 365);
    stepper->setValue(7);
    QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(stepper);
    ASSERT_NE(accessible, nullptr);
    EXPECT_EQ(accessible->role(), QAccessible::SpinBox);
    EXPECT_EQ(accessible->text(QAccessible::Name), QStringLiteral("Active if touched within"));
    EXPECT_EQ(accessible->text(QAccessible::Value), QStringLiteral("7"));

    QAccessibleValueInterface *value = accessible->valueInterface();
    ASSERT_NE(value, nullptr);
    EXPECT_EQ(value->minimumValue().toInt(), 1);
    EXPECT_EQ(value->maximumValue().toInt(), 365);
    QSignalSpy stepped(stepper, &Stepper::stepped);
    // A value set by an assistive tool counts as the user's step. 400 is clamped to 365 and
    // reported once.
    value->setCurrentValue(400);
    EXPECT_EQ(stepper->value(), 365);
    EXPECT_EQ(stepped.count(), 1);

    QAccessibleActionInterface *actions = accessible->actionInterface();
    ASSERT_NE(actions, nullptr);
    actions->doAction(QAccessibleActionInterface::decreaseAction());
    EXPECT_EQ(stepper->value(), 364);
    actions->doAction(QAccessibleActionInterface::increaseAction());
    actions->doAction(QAccessibleActionInterface::increaseAction());
    EXPECT_EQ(stepper->value(), 365);
    // One for the set value, one for 365 to 364 and one for 364 to 365. The second increase meets
    // the maximum and adds none.
    EXPECT_EQ(stepped.count(), 3);
}
