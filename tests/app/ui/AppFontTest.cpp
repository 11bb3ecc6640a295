/*
 * Pins the pixel size and weight of the AppFont roles and their tie to the application font's
 * family. The second test leaves the application font set to another family, so in one process the
 * first has to run before it.
 */
#include "app/ui/AppFont.h"

#include <QApplication>

#include <gtest/gtest.h>

using namespace quarnel;

TEST(AppFont, SizesAndWeightsFollowTheApplicationFontFamily)
{
    struct Case {
        const char *name;
        // Bound to the fonts AppFont keeps, not to copies.
        const QFont &font;
        int pixelSize;
        bool bold;
    };

    const Case cases[] = {
        {"title2", AppFont::title2(), 18, false},
        {"title3", AppFont::title3(), 16, false},
        {"headline", AppFont::headline(), 14, true},
        {"body", AppFont::body(), 14, false},
        {"callout", AppFont::callout(), 13, false},
        {"caption", AppFont::caption(), 11, false},
        {"caption2", AppFont::caption2(), 11, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.font.pixelSize(), c.pixelSize);
        EXPECT_EQ(c.font.bold(), c.bold);
        EXPECT_EQ(c.font.family(), QApplication::font().family());
    }
}

TEST(AppFont, IsBuiltOnceAndKept)
{
    const QFont before = AppFont::body();
    QFont other = QApplication::font();
    other.setFamily(QStringLiteral("Serif"));
    QApplication::setFont(other);
    EXPECT_EQ(AppFont::body().family(), before.family());
    // Equal addresses show that one kept object is returned, not an equal font built anew.
    EXPECT_EQ(&AppFont::body(), &AppFont::body());
}
