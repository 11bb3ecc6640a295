/*
 * Tests the Settings window as a whole: sidebar, header, search field, the pane shown, its icons
 * and the contrast of what is drawn. A choice goes from a sidebar row to the current pane and on
 * to QSettings, where the next window reads it. The fixture clears that stored value, so a test
 * that wants to start on another pane stores it before open(). The window keeps the search text,
 * while a pane is made anew when it is chosen again. The icon and focus ring tests render images
 * and compare pixels.
 */
#include "app/settings/SettingsView.h"

#include "app/settings/EcosystemGroup.h"
#include "app/settings/GeneralPane.h"
#include "app/settings/PaneIcon.h"
#include "app/settings/RulesPane.h"
#include "app/settings/ScanningPane.h"
#include "app/settings/SearchField.h"
#include "app/ui/Contrast.h"
#include "app/ui/FindField.h"
#include "tests/app/settings/SettingsTestSupport.h"
#include "tests/app/ui/DesktopPalettes.h"

#include <QAction>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QSettings>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace quarnel;
using namespace quarnel::test;

namespace
{

// Every test gets a fresh fixture and opens its own window. The window is a local of the test, so
// it is gone before the fixture its environment points into.
class SettingsViewTest : public testing::Test
{
protected:
    std::unique_ptr<SettingsView> open()
    {
        auto view = std::make_unique<SettingsView>(fixture.environment());
        view->show();
        // Lets the layout finish, since choose() and the pixel tests need real positions.
        settle();
        return view;
    }

    static QString headerTitle(const SettingsView &view)
    {
        return child<QLabel>(&view, QStringLiteral("settingsPaneTitle"))->text();
    }

    // Changes the pane as a user does, through a click in the sidebar, so the selection, the pane
    // and the stored value all take part.
    static void choose(SettingsView &view, SettingsPane pane)
    {
        QListWidget *list = view.sidebarList();
        // Relies on the sidebar listing the panes in the order of allSettingsPanes: scanning is at
        // index 1, so row 1 is clicked.
        const int row = static_cast<int>(std::ranges::find(allSettingsPanes, pane) - allSettingsPanes.begin());
        const QRect rect = list->visualItemRect(list->item(row));
        // visualItemRect() is in the viewport's coordinates, so the click goes to the viewport and
        // not to the list around it.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, rect.center());
        settle();
    }

    SettingsFixture fixture;
};

TEST(SettingsPane, RawValuesTitlesAndStoredFallback)
{
    // Needed for its constructor, which removes a stored pane an earlier test may have left.
    SettingsFixture fixture;
    EXPECT_EQ(title(SettingsPane::rules), QStringLiteral("Cleanup Rules"));
    EXPECT_EQ(rawValue(SettingsPane::rules), QStringLiteral("rules"));
    EXPECT_EQ(settingsPaneFromRaw(QStringLiteral("scanning")), SettingsPane::scanning);
    // Raw values are matched with their case, so only "rules" names the pane.
    EXPECT_EQ(settingsPaneFromRaw(QStringLiteral("Rules")), std::nullopt);
    EXPECT_EQ(storedSettingsPane(), SettingsPane::general);
    QSettings().setValue(QStringLiteral("settingsPane"), QStringLiteral("advanced"));
    // A stored value that names no pane falls back to General instead of failing.
    EXPECT_EQ(storedSettingsPane(), SettingsPane::general);
    storeSettingsPane(SettingsPane::scanning);
    EXPECT_EQ(QSettings().value(QStringLiteral("settingsPane")).toString(), QStringLiteral("scanning"));
}

TEST_F(SettingsViewTest, OpensOnGeneralWhenNothingIsStored)
{
    const auto view = open();
    EXPECT_EQ(view->size(), SettingsView::frameSize);
    // The opening size is also the largest: the window can be made smaller but not bigger.
    EXPECT_EQ(view->maximumSize(), SettingsView::frameSize);
    EXPECT_EQ(view->pane(), SettingsPane::general);
    EXPECT_NE(qobject_cast<GeneralPane *>(view->currentPane()), nullptr);
    EXPECT_EQ(headerTitle(*view), QStringLiteral("General"));
    EXPECT_EQ(child<QLabel>(view.get(), QStringLiteral("settingsPaneSubtitle"))->text(),
        QStringLiteral("System tray, project activity, cleanup safety and updates."));
    // Only the rules pane can be searched, so the field is hidden elsewhere.
    EXPECT_FALSE(view->searchField()->isVisible());
    EXPECT_EQ(view->sidebarList()->count(), 3);
    EXPECT_EQ(view->sidebarList()->item(2)->text(), QStringLiteral("Cleanup Rules"));
    EXPECT_TRUE(view->sidebarList()->item(0)->isSelected());
}

TEST_F(SettingsViewTest, OnASmallScreenEveryPaneScrollsRatherThanSqueezingItsControls)
{
    const auto view = open();
    // The room 1280 × 800 at a scale of 1.5 leaves, less a title bar: 853 × 508.
    EXPECT_LE(view->minimumWidth(), 853);
    EXPECT_LE(view->minimumHeight(), 508);
    // The smallest size is the hardest case, so every pane is checked there.
    view->resize(view->minimumSize());
    for (const SettingsPane pane : allSettingsPanes) {
        SCOPED_TRACE(rawValue(pane).toStdString());
        view->setPane(pane);
        settle();
        // Fetched in each round, because switching replaces the pane.
        QWidget *shown = view->currentPane();
        auto *scroll = child<QScrollArea>(view.get(), QStringLiteral("settingsPaneScroll"));
        ASSERT_EQ(scroll->widget(), shown);
        // A pane below its minimum hint would have its controls pressed together. It has to keep
        // its size and overflow into the scroll area instead.
        EXPECT_GE(shown->height(), shown->minimumSizeHint().height()) << "the pane is squeezed";
        EXPECT_GE(shown->width(), shown->minimumSizeHint().width()) << "the pane is squeezed";
        // A pane that fits needs no scroll bar, so the bar is only checked for taller ones.
        if (shown->height() > scroll->viewport()->height()) {
            EXPECT_TRUE(scroll->verticalScrollBar()->isVisible());
            // The range has to equal the overflow, so the bottom can be reached: a pane 700 high
            // in a viewport of 450 gives a maximum of 250.
            EXPECT_EQ(scroll->verticalScrollBar()->maximum(), shown->height() - scroll->viewport()->height());
        }
    }
}

TEST_F(SettingsViewTest, OpensOnTheStoredPaneWithAnEmptySearchField)
{
    storeSettingsPane(SettingsPane::rules);
    const auto view = open();
    EXPECT_EQ(view->pane(), SettingsPane::rules);
    EXPECT_NE(qobject_cast<RulesPane *>(view->currentPane()), nullptr);
    EXPECT_EQ(headerTitle(*view), QStringLiteral("Cleanup Rules"));
    ASSERT_TRUE(view->searchField()->isVisible());
    // Only the pane is stored, not the search text, so a new window starts with an empty field.
    EXPECT_TRUE(view->searchField()->text().isEmpty());
    EXPECT_EQ(view->searchField()->placeholderText(), QStringLiteral("Ecosystem, rule or folder"));
    EXPECT_EQ(view->searchField()->width(), 220);
}

TEST_F(SettingsViewTest, ChoosingAPaneShowsAndStoresIt)
{
    const auto view = open();
    choose(*view, SettingsPane::scanning);
    EXPECT_EQ(view->pane(), SettingsPane::scanning);
    EXPECT_NE(qobject_cast<ScanningPane *>(view->currentPane()), nullptr);
    EXPECT_EQ(headerTitle(*view), QStringLiteral("Scanning"));
    EXPECT_EQ(storedSettingsPane(), SettingsPane::scanning);

    // A click below the last row changes nothing: one row always stays selected.
    QListWidget *list = view->sidebarList();
    // Five pixels above the viewport's lower edge, below the three rows. A plain list view would
    // drop its selection on such a click.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, QPoint(40, list->viewport()->height() - 5));
    settle();
    EXPECT_EQ(view->pane(), SettingsPane::scanning);
    ASSERT_EQ(list->selectedItems().size(), 1);
    EXPECT_EQ(list->selectedItems().first()->text(), QStringLiteral("Scanning"));

    // The window opens again on the pane shown last.
    const auto again = std::make_unique<SettingsView>(fixture.environment());
    // Read without showing the window: the constructor alone has to pick up the stored pane.
    EXPECT_EQ(again->pane(), SettingsPane::scanning);
}

TEST_F(SettingsViewTest, SearchTextReachesTheRulesPaneAtEveryKeystroke)
{
    storeSettingsPane(SettingsPane::rules);
    const auto view = open();
    auto *rules = qobject_cast<RulesPane *>(view->currentPane());
    ASSERT_NE(rules, nullptr);
    QTest::keyClick(view->searchField(), Qt::Key_P);
    // No settle() after the key, so the text has to reach the pane directly and not after a delay.
    EXPECT_EQ(rules->query(), QStringLiteral("p"));
    QTest::keyClick(view->searchField(), Qt::Key_Y);
    EXPECT_EQ(rules->query(), QStringLiteral("py"));
    // The window holds the query too, and hands it to the next rules pane.
    EXPECT_EQ(view->rulesQuery(), QStringLiteral("py"));

    // The field's clear button gives the empty query.
    auto *clear = view->searchField()->findChild<QToolButton *>();
    ASSERT_NE(clear, nullptr);
    QTest::mouseClick(clear, Qt::LeftButton);
    EXPECT_TRUE(view->searchField()->text().isEmpty());
    EXPECT_EQ(rules->query(), QString());
}

TEST_F(SettingsViewTest, SearchTextSurvivesSwitchingPanesButOpenGroupsDoNot)
{
    storeSettingsPane(SettingsPane::rules);
    const auto view = open();
    // Guarded, so that the deletion of the pane can be seen after the switch.
    QPointer<RulesPane> rules = qobject_cast<RulesPane *>(view->currentPane());
    ASSERT_TRUE(rules);
    QTest::mouseClick(rules->group(Ecosystem::rust)->header(), Qt::LeftButton);
    EXPECT_TRUE(rules->expanded().contains(Ecosystem::rust));
    QTest::keyClicks(view->searchField(), QStringLiteral("cargo"));

    choose(*view, SettingsPane::general);
    EXPECT_FALSE(view->searchField()->isVisible());
    EXPECT_TRUE(rules.isNull()); // the pane went with its view state

    choose(*view, SettingsPane::rules);
    auto *again = qobject_cast<RulesPane *>(view->currentPane());
    ASSERT_NE(again, nullptr);
    EXPECT_TRUE(view->searchField()->isVisible());
    EXPECT_EQ(view->searchField()->text(), QStringLiteral("cargo"));
    EXPECT_EQ(again->query(), QStringLiteral("cargo"));
    // The open groups belonged to the deleted pane, so the new one starts with all of them closed.
    EXPECT_TRUE(again->expanded().empty());
    // The pane filters by the kept text at once.
    EXPECT_EQ(again->arrangement().other, (std::vector<Ecosystem>{Ecosystem::rust}));
}

TEST_F(SettingsViewTest, EscapeClearsTheSearchFirstThenClosesTheWindow)
{
    storeSettingsPane(SettingsPane::rules);
    const auto view = open();
    // The window offers the field as its find target only while the rules pane is shown. On
    // General the same call gives null, as checked below.
    ASSERT_EQ(findFieldOf(view.get()), view->searchField()) << "Ctrl+F goes to the rules search";
    auto *rules = qobject_cast<RulesPane *>(view->currentPane());
    ASSERT_NE(rules, nullptr);
    QTest::keyClicks(view->searchField(), QStringLiteral("cargo"));
    ASSERT_EQ(rules->query(), QStringLiteral("cargo"));

    QTest::keyClick(view->searchField(), Qt::Key_Escape);
    EXPECT_TRUE(view->searchField()->text().isEmpty());
    EXPECT_EQ(rules->query(), QString()) << "the pane hears the cleared search";
    EXPECT_TRUE(view->isVisible());

    // With nothing left to clear, the same key now closes the window.
    QTest::keyClick(view->searchField(), Qt::Key_Escape);
    EXPECT_FALSE(view->isVisible());

    // From a control of the General pane, which has no search field to go to, Escape closes it too.
    view->show();
    choose(*view, SettingsPane::general);
    EXPECT_EQ(findFieldOf(view.get()), nullptr);
    auto *days = view->currentPane()->findChild<QLineEdit *>(QStringLiteral("daysText"));
    ASSERT_NE(days, nullptr);
    // Sent to a line edit, which must not keep the key for itself.
    QTest::keyClick(days, Qt::Key_Escape);
    EXPECT_FALSE(view->isVisible());
}

} // namespace

namespace
{

TEST(PaneIcon, FillsTheSquareWithThePanesColour)
{
    // The colour is a word that selects one of the comparisons below, not a value to match, so
    // shades can change within limits.
    struct Case {
        SettingsPane pane;
        const char *colour;
    };

    for (const Case &row : {Case{SettingsPane::general, "grey"},
             Case{SettingsPane::scanning, "blue"},
             Case{SettingsPane::rules, "green"}}) {
        // At a scale of 1 the image is 32 pixels wide, so the fixed coordinates below hit the
        // intended spots.
        const QImage image = PaneIcon::pixmap(row.pane, 32, lightPalette(), 1).toImage();
        // Beside the symbol, half way down the left edge: the gradient's fill.
        const QColor fill = image.pixelColor(3, 16);
        const QColor corner = image.pixelColor(0, 0);
        EXPECT_EQ(corner.alpha(), 0) << rawValue(row.pane).toStdString(); // the corners are rounded off
        const std::string colour = row.colour;
        if (colour == "grey") {
            // Grey means that red and blue are nearly equal. The other two cases ask for one
            // channel to stand out clearly.
            EXPECT_LT(std::abs(fill.red() - fill.blue()), 16);
        } else if (colour == "blue") {
            EXPECT_GT(fill.blue(), fill.red() + 100);
        } else {
            EXPECT_GT(fill.green(), fill.red() + 100);
            EXPECT_GT(fill.green(), fill.blue() + 60);
        }
        // The symbol, in the middle, is white.
        int white = 0;
        // Covers the middle 16 × 16 pixels, half of the icon's width and height.
        for (int y = 8; y < 24; ++y) {
            for (int x = 8; x < 24; ++x) {
                const QColor pixel = image.pixelColor(x, y);
                white += pixel.red() > 235 && pixel.green() > 235 && pixel.blue() > 235 ? 1 : 0;
            }
        }
        // A low bar out of 256 pixels: thin strokes with blended edges leave few that are fully
        // white.
        EXPECT_GT(white, 10) << rawValue(row.pane).toStdString();
    }
}

} // namespace

// The pane list's keyboard row is its selected one: when the focus comes to the list, the pixels that change must
// reach the contrast of graphics against what they were, all round the row, on the palettes users run.
TEST_F(SettingsViewTest, TheFocusedPaneIsRingedAtTheContrastOfGraphics)
{
    for (const auto &[name, palette] : {std::pair<const char *, QPalette>{"light", lightPalette()},
             {"KDE Breeze Dark", breezeDarkPalette()},
             {"GNOME Adwaita dark", adwaitaDarkPalette()}}) {
        // Set before the window is opened and, being declared first, undone only after the window
        // is gone, so the whole life of the window runs on this palette.
        ScopedPalette scope(palette);
        std::unique_ptr<SettingsView> view = open();
        view->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(view.get()));
        QListWidget *list = view->sidebarList();
        list->clearFocus();
        settle();
        // The first image has to be without the ring, or the comparison would find no change.
        ASSERT_FALSE(list->hasFocus());
        // The whole window: the list is transparent over the sidebar's fill.
        const QRect item = list->visualItemRect(list->currentItem());
        // The item's rectangle is relative to the viewport but the image is of the window, so it
        // has to be mapped before the crop.
        const QRect row(list->viewport()->mapTo(view.get(), item.topLeft()), item.size());
        const QImage before = rendered(view.get()).copy(row);
        list->setFocus(Qt::TabFocusReason);
        settle();
        ASSERT_TRUE(list->hasFocus());
        const QImage after = rendered(view.get()).copy(row);
        int strong = 0;
        for (int y = 0; y < after.height(); ++y) {
            for (int x = 0; x < after.width(); ++x) {
                // Each pixel is compared with itself before the focus came, so a ring too close to
                // the row's own fill isn't counted.
                if (Contrast::ratio(after.pixelColor(x, y), before.pixelColor(x, y)) >= Contrast::graphic)
                    ++strong;
            }
        }
        // The ring is inset 8 px at each end of the row.
        EXPECT_GE(strong, 2 * (row.width() - 16 + row.height()) - 40) << name << ": " << strong << " pixels";
    }
}

// The search field's prompt is its only visible label: it reads at the contrast of text on the field.
TEST_F(SettingsViewTest, TheSearchPromptReadsAsText)
{
    for (const auto &[name, palette] : {std::pair<const char *, QPalette>{"light", lightPalette()},
             {"KDE Breeze Dark", breezeDarkPalette()},
             {"GNOME Adwaita dark", adwaitaDarkPalette()}}) {
        ScopedPalette scope(palette);
        std::unique_ptr<SettingsView> view = open();
        auto *search = view->findChild<SearchField *>();
        ASSERT_NE(search, nullptr);
        // The field's own palette and not the application's, so colours the field sets for itself
        // are what is measured.
        const QPalette colors = search->palette();
        // Compares the two colours directly instead of rendered pixels, where smoothed letter
        // edges would blur the result.
        EXPECT_GE(Contrast::ratio(colors.color(QPalette::Active, QPalette::PlaceholderText),
                      colors.color(QPalette::Active, QPalette::Base)),
            Contrast::text)
            << name;
    }
}
