/*
 * Tests the bundled symbols from their list of names down to single pixels. The names are compared
 * with the table below, then each symbol is rendered in one tint and its solid and clear pixels
 * are counted. Further tests sample chosen points to check cut-outs, unknown names, icon modes and
 * painting at a device's pixel ratio. The exact list means that adding or removing a symbol
 * requires a change to the table too.
 */
#include "app/ui/Symbols.h"

#include "tests/app/ui/KitTestSupport.h"

#include <QPainter>

#include <gtest/gtest.h>

using namespace quarnel;

namespace
{

// Every symbol the windows name, and the star that stands for the star cluster.
const char *const windowSymbols[] = {
    "arrow.3.trianglepath",
    "arrow.clockwise",
    "arrow.triangle.2.circlepath",
    "arrow.triangle.branch",
    "bolt.fill",
    "checkmark.square.fill",
    "chevron.down",
    "chevron.left",
    "chevron.right",
    "clock",
    "clock.arrow.circlepath",
    "doc",
    "ellipsis.circle",
    "exclamationmark.triangle",
    "exclamationmark.triangle.fill",
    "eye",
    "folder",
    "folder.fill",
    "gearshape.fill",
    "hand.raised",
    "leaf",
    "line.3.horizontal.decrease.circle",
    "line.3.horizontal.decrease.circle.fill",
    "link",
    "list.bullet.rectangle.fill",
    "magnifyingglass",
    "minus.circle.fill",
    "minus.square.fill",
    "moon.zzz",
    "plus",
    "questionmark.circle",
    "questionmark.folder",
    "shippingbox",
    "square",
    "square.stack.3d.up",
    "stop.fill",
    "trash",
    "xmark",
    "xmark.bin",
};

// Takes x and y as fractions of the image, so the same point works at any pixel ratio: 0.5 of 24
// pixels is pixel 12. Both must stay below 1, since 1.0 would fall just outside the image.
QColor at(const QPixmap &pixmap, double x, double y)
{
    const QImage image = pixmap.toImage().convertToFormat(QImage::Format_ARGB32);
    return image.pixelColor(static_cast<int>(x * image.width()), static_cast<int>(y * image.height()));
}

} // namespace

TEST(Symbols, EveryWindowSymbolIsBundledAndDrawsInOneColour)
{
    QStringList expected;
    for (const char *name : windowSymbols)
        expected << QString::fromLatin1(name);
    expected << Symbols::starCluster();
    // The table need not be in QString's sort order, and the star cluster's name was appended
    // last. The comparison below depends on order.
    expected.sort();
    EXPECT_EQ(Symbols::names(), expected) << "no symbol missing, none unused";

    const QColor tint(0xFF, 0x95, 0x00);
    for (const QString &name : expected) {
        SCOPED_TRACE(name.toStdString());
        ASSERT_TRUE(Symbols::exists(name));
        const QPixmap pixmap = Symbols::pixmap(name, QSize(16, 16), tint, 2);
        ASSERT_FALSE(pixmap.isNull());
        EXPECT_EQ(pixmap.size(), QSize(32, 32)) << "rendered for the pixel ratio";
        EXPECT_DOUBLE_EQ(pixmap.devicePixelRatio(), 2);
        const QImage image = pixmap.toImage().convertToFormat(QImage::Format_ARGB32);
        // Half-transparent pixels on smoothed edges count as neither. Their colour can shift by
        // rounding when alpha is divided out, so the tint is compared on opaque pixels alone.
        int ink = 0;
        int clear = 0;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                const QColor pixel = image.pixelColor(x, y);
                if (pixel.alpha() == 0) {
                    ++clear;
                } else if (pixel.alpha() == 255) {
                    ++ink;
                    EXPECT_EQ(pixel.rgb(), tint.rgb()) << x << "," << y;
                }
            }
        }
        // Low limits for an image of 32 x 32, or 1024 pixels: thin outlines must pass, while a
        // blank or completely filled picture must not.
        EXPECT_GT(ink, 12) << "draws something solid";
        EXPECT_GT(clear, 100) << "and leaves its background clear";
    }
}

TEST(Symbols, CutOutsStayTransparent)
{
    const QColor tint(Qt::blue);
    const QPixmap solid = Symbols::pixmap(QStringLiteral("stop.fill"), QSize(24, 24), tint, 1);
    EXPECT_EQ(at(solid, 0.5, 0.5).rgba(), tint.rgba());
    // The minus and the check are holes in their squares, whatever lies behind.
    EXPECT_EQ(at(Symbols::pixmap(QStringLiteral("minus.square.fill"), QSize(24, 24), tint, 1), 0.5, 0.5).alpha(), 0);
    EXPECT_EQ(at(Symbols::pixmap(QStringLiteral("gearshape.fill"), QSize(24, 24), tint, 1), 0.5, 0.5).alpha(), 0);
    // 0.2 of 24 is 4.8, cut to pixel 4, which lies in the square's fill to the left of the minus.
    // This shows that the clear centre is a hole and not an empty picture.
    EXPECT_EQ(
        at(Symbols::pixmap(QStringLiteral("minus.square.fill"), QSize(24, 24), tint, 1), 0.2, 0.5).rgba(), tint.rgba());
}

TEST(Symbols, UnknownNamesDrawNothing)
{
    // The second name contains a path that ends in a bundled symbol's name; names must match
    // exactly and not be resolved like paths.
    for (const QString &name : {QStringLiteral("no.such.symbol"), QStringLiteral("../symbols/trash"), QString()}) {
        EXPECT_FALSE(Symbols::exists(name));
        EXPECT_TRUE(Symbols::pixmap(name, QSize(16, 16), Qt::black, 1).isNull());
        EXPECT_TRUE(Symbols::icon(name, Qt::black).isNull());
    }
    // The symbol exists here, so it is the empty size that gives the null pixmap.
    EXPECT_TRUE(Symbols::pixmap(QStringLiteral("trash"), QSize(0, 0), Qt::black, 1).isNull());
}

TEST(Symbols, IconsRenderAtTheAskedRatioAndDimWhenDisabled)
{
    const QIcon icon = Symbols::icon(QStringLiteral("stop.fill"), QColor(Qt::red));
    const QPixmap normal = icon.pixmap(QSize(20, 20), 2.0);
    EXPECT_EQ(normal.size(), QSize(40, 40));
    EXPECT_EQ(at(normal, 0.5, 0.5).rgba(), QColor(Qt::red).rgba());
    const QPixmap disabled = icon.pixmap(QSize(20, 20), 1.0, QIcon::Disabled);
    // Disabled keeps the hue and lowers the opacity to less than half. rgb() leaves the alpha out,
    // so the two are checked apart.
    EXPECT_EQ(at(disabled, 0.5, 0.5).rgb(), QColor(Qt::red).rgb());
    EXPECT_LT(at(disabled, 0.5, 0.5).alpha(), 128);

    // Painting into a 2x device uses the device's ratio.
    QImage target(40, 40, QImage::Format_ARGB32);
    // Set before the painter opens, so that it works in logical units: the 20 x 20 rectangle below
    // covers all 40 x 40 pixels.
    target.setDevicePixelRatio(2);
    target.fill(Qt::transparent);
    {
        QPainter painter(&target);
        Symbols::paint(painter, QRectF(0, 0, 20, 20), QStringLiteral("stop.fill"), Qt::red);
    }
    // Pixel 20,20 is the centre of the full device. Pixel 1,1 lies in the margin the symbol leaves
    // clear.
    EXPECT_EQ(target.pixelColor(20, 20).rgba(), QColor(Qt::red).rgba());
    EXPECT_EQ(target.pixelColor(1, 1).alpha(), 0);
}
