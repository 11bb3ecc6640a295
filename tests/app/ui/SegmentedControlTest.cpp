/*
 * Drives a row of mutually exclusive segments as a user and as the surrounding view would. The
 * first test moves one choice by setter, mouse and arrow keys, while two signal spies tell a
 * user's choice from a programmatic one. The others check which segment takes Tab focus and what
 * assistive tools read. Each control belongs to a window on the stack, which deletes it.
 */
#include "app/ui/SegmentedControl.h"

#include "tests/app/ui/KitTestSupport.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

using namespace quarnel;

namespace
{

const QStringList kinds = {QStringLiteral("Problem"), QStringLiteral("Suggestion"), QStringLiteral("Question")};

} // namespace

TEST(SegmentedControl, ChoosingBySetterClickAndArrowKeys)
{
    QWidget window;
    auto *control = new SegmentedControl(kinds, &window);
    window.show();
    window.activateWindow();
    // QApplication::focusWidget() is null while no window of the application is active, so the key
    // clicks below would have no target. The test stops here instead.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    QSignalSpy activated(control, &SegmentedControl::activated);
    QSignalSpy changed(control, &SegmentedControl::currentChanged);
    EXPECT_EQ(control->currentIndex(), -1);
    EXPECT_EQ(control->count(), 3);

    control->setCurrentIndex(0);
    EXPECT_EQ(control->currentIndex(), 0);
    EXPECT_EQ(activated.count(), 0) << "set by the view, not chosen by the user";
    EXPECT_EQ(changed.count(), 1);

    QTest::mouseClick(control->segment(2), Qt::LeftButton);
    EXPECT_EQ(control->currentIndex(), 2);
    ASSERT_EQ(activated.count(), 1);
    EXPECT_EQ(activated[0][0].toInt(), 2);
    EXPECT_TRUE(control->segment(2)->isChecked());
    EXPECT_FALSE(control->segment(0)->isChecked());

    control->segment(2)->setFocus();
    // The focus widget is looked up again for each key because focus moves with the choice; a
    // stored pointer would keep typing into segment 2.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Left);
    EXPECT_EQ(control->currentIndex(), 1);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Left);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Left);
    EXPECT_EQ(control->currentIndex(), 0) << "stops at the first segment";
    EXPECT_EQ(QApplication::focusWidget(), control->segment(0)) << "focus follows the choice";
    // One from the click on segment 2, then one each for the moves 2 to 1 and 1 to 0. The third
    // Left at segment 0 changes nothing and is not reported.
    EXPECT_EQ(activated.count(), 3);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Right);
    EXPECT_EQ(control->currentIndex(), 1);

    // Clicking the chosen segment again keeps it chosen.
    QTest::mouseClick(control->segment(1), Qt::LeftButton);
    EXPECT_EQ(control->currentIndex(), 1);
    EXPECT_TRUE(control->segment(1)->isChecked());

    control->setCurrentIndex(-1);
    for (int i = 0; i < control->count(); ++i)
        EXPECT_FALSE(control->segment(i)->isChecked());
    // With three segments the valid indexes are 0 to 2. An index of 7 is not clamped to the last
    // one.
    control->setCurrentIndex(7);
    EXPECT_EQ(control->currentIndex(), -1) << "an index out of range chooses nothing";
}

TEST(SegmentedControl, TabReachesOnlyTheChosenSegment)
{
    QWidget window;
    auto *control = new SegmentedControl(kinds, &window);
    control->setCurrentIndex(1);
    // Strong focus accepts Tab and click, click focus leaves Tab out. Tab therefore enters the row
    // once, and the arrow keys move within it.
    EXPECT_EQ(control->segment(1)->focusPolicy(), Qt::StrongFocus);
    EXPECT_EQ(control->segment(0)->focusPolicy(), Qt::ClickFocus);
    EXPECT_EQ(control->segment(2)->focusPolicy(), Qt::ClickFocus);
    control->setCurrentIndex(-1);
    EXPECT_EQ(control->segment(0)->focusPolicy(), Qt::StrongFocus) << "the first while none is chosen";
}

TEST(SegmentedControl, SegmentsAreNamedRadioButtonsWithLiteralTitles)
{
    QWidget window;
    // Qt buttons read an ampersand as a mnemonic marker and rich text could swallow the tag, so
    // both titles must come through as typed.
    auto *control = new SegmentedControl({QStringLiteral("A & B"), QStringLiteral("<b>x")}, &window);
    control->setCurrentIndex(0);
    for (int i = 0; i < control->count(); ++i) {
        QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(control->segment(i));
        ASSERT_NE(accessible, nullptr);
        EXPECT_EQ(accessible->role(), QAccessible::RadioButton);
        EXPECT_EQ(accessible->state().checked, i == 0);
    }
    EXPECT_EQ(
        QAccessible::queryAccessibleInterface(control->segment(0))->text(QAccessible::Name), QStringLiteral("A & B"));
    EXPECT_EQ(control->segment(1)->accessibleName(), QStringLiteral("<b>x"));
    EXPECT_TRUE(control->segment(0)->shortcut().isEmpty()) << "no mnemonic from the ampersand";
}
