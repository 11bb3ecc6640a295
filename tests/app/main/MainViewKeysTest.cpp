// The main window's own keys: the filter field is the window's find field, and Escape in it clears the filter.
#include "app/main/MainView.h"
#include "app/model/BrowseModel.h"
#include "app/ui/FindField.h"
#include "tests/app/main/MainWindowTestSupport.h"

#include <QApplication>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

namespace quarnel
{

namespace
{

using namespace test;

class MainViewKeysTest : public MainWindowTest
{
};

TEST_F(MainViewKeysTest, TheFilterFieldTakesTheFindKeyAndEscapeClearsTheFilter)
{
    start({nodeProject("web", 5000), nodeProject("api", 3000)});
    MainView view(*model, viewServices());
    view.resize(MainView::minimumContentSize);
    view.show();
    view.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&view));
    QLineEdit *filter = view.searchField();
    EXPECT_EQ(findFieldOf(&view), filter);
    EXPECT_TRUE(filter->toolTip().contains(QStringLiteral("Filter projects (Ctrl+F)")))
        << filter->toolTip().toStdString();

    ASSERT_TRUE(focusFindField(&view));
    EXPECT_EQ(QApplication::focusWidget(), filter);
    QTest::keyClicks(filter, QStringLiteral("we"));
    EXPECT_EQ(model->browse().searchText(), "we");

    QTest::keyClick(filter, Qt::Key_Escape);
    EXPECT_TRUE(filter->text().isEmpty());
    EXPECT_EQ(model->browse().searchText(), "");
    EXPECT_EQ(QApplication::focusWidget(), filter) << "the focus stays where the user is";
}

} // namespace

} // namespace quarnel
