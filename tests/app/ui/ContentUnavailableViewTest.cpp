/*
 * Checks the placeholder shown in place of empty content: how it covers a widget, how it words a
 * failed search and how it offers a button. The label tests find the parts by object name, so
 * those names must stay in step with the view.
 */
#include "app/ui/ContentUnavailableView.h"

#include "tests/app/ui/KitTestSupport.h"

#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

using namespace quarnel;

TEST(ContentUnavailableView, CoversTheWidgetItIsLaidOver)
{
    QWidget table;
    table.resize(400, 300);
    auto *empty = new ContentUnavailableView(QStringLiteral("magnifyingglass"),
        QStringLiteral("Not Scanned Yet"),
        QStringLiteral("Press Scan to look for cleanable projects."));
    // Built without a parent, the view becomes a child of the table here, which then owns it.
    empty->overlay(&table);
    empty->show();
    table.show();
    EXPECT_EQ(empty->parentWidget(), &table);
    EXPECT_EQ(empty->geometry(), table.rect());
    table.resize(640, 480);
    // Nothing is called on the view after the resize: it has to follow the table by itself.
    EXPECT_EQ(empty->geometry(), QRect(0, 0, 640, 480));
    EXPECT_EQ(empty->title(), QStringLiteral("Not Scanned Yet"));
    EXPECT_EQ(empty->accessibleName(), QStringLiteral("Not Scanned Yet"));

    auto *description = empty->findChild<QLabel *>(QStringLiteral("contentUnavailableDescription"));
    ASSERT_NE(description, nullptr);
    // isVisible holds only when the ancestors are shown too, so the table is shown first.
    EXPECT_TRUE(description->isVisible());
    empty->setDescription(QString());
    EXPECT_FALSE(description->isVisible()) << "no description, no empty line";
}

TEST(ContentUnavailableView, SearchStateNamesTheQueryVerbatim)
{
    // Made without a parent, so the test has to own it.
    std::unique_ptr<ContentUnavailableView> view(ContentUnavailableView::forSearch(QStringLiteral("<b>py")));
    EXPECT_EQ(view->title(), QStringLiteral("No Results for \u201C<b>py\u201D"));
    auto *title = view->findChild<QLabel *>(QStringLiteral("contentUnavailableTitle"));
    ASSERT_NE(title, nullptr);
    // With automatic detection a label could take "<b>py" for markup and drop the tag from the
    // query.
    EXPECT_EQ(title->textFormat(), Qt::PlainText);
    EXPECT_FALSE(view->description().isEmpty());
}

TEST(ContentUnavailableView, OptionalButtonReportsClicks)
{
    QWidget window;
    auto *view =
        new ContentUnavailableView(QStringLiteral("folder"), QStringLiteral("No Locations"), QString(), &window);
    EXPECT_EQ(view->findChild<QPushButton *>(), nullptr);
    QPushButton *button = view->button(QStringLiteral("Add Folder & Scan"));
    EXPECT_EQ(view->button(QStringLiteral("Add Folder & Scan")), button) << "one button";
    // A single ampersand in a button's text marks a shortcut key; doubled, it is drawn as one.
    EXPECT_EQ(button->text(), QStringLiteral("Add Folder && Scan"));
    window.show();
    QSignalSpy clicked(button, &QPushButton::clicked);
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(clicked.count(), 1);
}
