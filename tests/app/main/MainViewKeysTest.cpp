// The main window's own keys: the filter field is the window's find field, and Escape in it clears the filter.
#include "app/main/MainView.h"
#include "app/model/BrowseModel.h"
#include "app/ui/Contrast.h"
#include "app/ui/FindField.h"
#include "tests/app/main/MainWindowTestSupport.h"
#include "tests/app/ui/DesktopPalettes.h"
#include "tests/app/ui/KitTestSupport.h"

#include <QApplication>
#include <QImage>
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

// The prompt "Filter projects" is the field's only visible label: drawn at the contrast of text on the field, read
// back from the pixels, also after the desktop's appearance changes under an open window.
TEST_F(MainViewKeysTest, TheFilterFieldsPromptReadsAsTextInEveryAppearance)
{
    start({nodeProject("web", 5000)});
    MainView view(*model, viewServices());
    view.resize(MainView::minimumContentSize);
    view.show();
    QLineEdit *filter = view.searchField();
    ASSERT_TRUE(filter->text().isEmpty());
    ASSERT_EQ(filter->placeholderText(), QStringLiteral("Filter projects"));
    for (const auto &[name, palette] : {std::pair<const char *, QPalette>{"light", lightPalette()},
             {"KDE Breeze Dark", breezeDarkPalette()},
             {"GNOME Adwaita dark", adwaitaDarkPalette()},
             {"light again", lightPalette()}}) {
        ScopedPalette scope(palette);
        settleViews();
        const QImage image = rendered(filter);
        // The field's own ground, at its trailing end where the prompt does not reach.
        const QColor ground = image.pixelColor(image.width() - 8, image.height() / 2);
        const QRect prompt(0, 2, image.width() / 2, image.height() - 4);
        EXPECT_GE(paintedContrast(image, prompt, ground), Contrast::text)
            << name << " (ground " << ground.name().toStdString() << ")";
    }
}

} // namespace

} // namespace quarnel
