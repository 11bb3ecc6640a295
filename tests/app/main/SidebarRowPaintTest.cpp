#include "app/main/SidebarRow.h"
#include "app/ui/Contrast.h"
#include "tests/app/ui/DesktopPalettes.h"
#include "tests/app/ui/KitTestSupport.h"

#include <QCoreApplication>
#include <QImage>

#include <gtest/gtest.h>

using namespace quarnel;
using namespace quarnel::test;

namespace
{

// The count badge is secondary text on a capsule over the row's ground, which the selection tints: read back from
// the pixels, plain and selected, on the palettes users run.
TEST(SidebarRow, TheCountBadgeReadsOnAPlainAndASelectedRow)
{
    for (const auto &[name, palette] : {std::pair<const char *, QPalette>{"light", lightPalette()},
             {"dark", darkPalette()},
             {"KDE Breeze Dark", breezeDarkPalette()},
             {"GNOME Adwaita dark", adwaitaDarkPalette()}}) {
        ScopedPalette scope(palette);
        for (const bool selected : {false, true}) {
            SidebarRow row;
            row.setTitle(QStringLiteral("All Projects"));
            row.setSymbol(QStringLiteral("square.grid.2x2"), SemanticColor::accent);
            row.setBadge(128);
            row.setSelected(selected);
            row.resize(220, row.sizeHint().height());
            row.show();
            QCoreApplication::processEvents();
            const QImage image = rendered(&row);
            // The badge sits at the trailing end, 10 px in from the row's rounded ground (inset by 4).
            const int centreY = image.height() / 2;
            const int capsuleRight = image.width() - 10;
            const QRect badge(capsuleRight - 32, centreY - 8, 32, 16);
            // The capsule's own fill, just inside its right end, where no digit is.
            const QColor capsule = image.pixelColor(capsuleRight - 3, centreY);
            const double painted = paintedContrast(image, badge, capsule);
            EXPECT_GE(painted, Contrast::text)
                << name << (selected ? ", selected" : "") << " (capsule " << capsule.name().toStdString() << ")";
        }
    }
}

} // namespace
