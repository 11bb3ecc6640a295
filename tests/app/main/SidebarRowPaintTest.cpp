#include "app/main/SidebarRow.h"
#include "app/ui/Contrast.h"
#include "app/ui/DynamicColor.h"
#include "tests/app/ui/DesktopPalettes.h"
#include "tests/app/ui/KitTestSupport.h"

#include <QCoreApplication>
#include <QImage>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>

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

// The keyboard focus on a row, plain or selected (All Projects is both at start), and on the secondary Add
// Location… row: the pixels that change when the focus arrives must reach the contrast of graphics against what they
// were, all round the row (WCAG's focus appearance: a ring at least as long as the row's perimeter).
TEST(SidebarRow, TheFocusIsRingedAtTheContrastOfGraphicsOnEveryRow)
{
    for (const auto &[name, palette] : {std::pair<const char *, QPalette>{"light", lightPalette()},
             {"KDE Breeze Dark", breezeDarkPalette()},
             {"GNOME Adwaita dark", adwaitaDarkPalette()}}) {
        ScopedPalette scope(palette);
        for (const bool selected : {false, true}) {
            for (const bool secondary : {false, true}) {
                QWidget window;
                auto *layout = new QVBoxLayout(&window);
                auto *row = new SidebarRow;
                row->setTitle(secondary ? QStringLiteral("Add Location…") : QStringLiteral("All Projects"));
                row->setSymbol(secondary ? QStringLiteral("plus") : QStringLiteral("square.grid.2x2"),
                    secondary ? SemanticColor::secondary : SemanticColor::accent);
                if (secondary)
                    setForegroundColor(row, SemanticColor::secondary);
                row->setSelected(selected);
                auto *other = new QLineEdit;
                layout->addWidget(row);
                layout->addWidget(other);
                window.resize(240, 120);
                window.show();
                window.activateWindow();
                ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
                other->setFocus();
                QCoreApplication::processEvents();
                const QImage before = rendered(row);
                row->setFocus(Qt::TabFocusReason);
                QCoreApplication::processEvents();
                ASSERT_TRUE(row->hasFocus());
                const QImage after = rendered(row);
                ASSERT_EQ(before.size(), after.size());
                int strong = 0;
                for (int y = 0; y < after.height(); ++y) {
                    for (int x = 0; x < after.width(); ++x) {
                        if (Contrast::ratio(after.pixelColor(x, y), before.pixelColor(x, y)) >= Contrast::graphic)
                            ++strong;
                    }
                }
                const int perimeter = 2 * (after.width() + after.height()) - 40; // less the rounded corners
                EXPECT_GE(strong, perimeter) << name << (selected ? ", selected" : "")
                                             << (secondary ? ", Add Location…" : "") << ": " << strong << " pixels";
            }
        }
    }
}

} // namespace
