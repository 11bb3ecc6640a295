/*
 * Tests the shared styling helpers: percentages, ecosystem names and colours, colours that depend
 * on the appearance, and the brand gradient. Text and colour values are checked against tables of
 * literals. The appearance tests install a light application palette for their scope, switch it to
 * dark while a widget lives, and expect the same widget to show the new colour. On the light
 * window, orange is checked against a contrast threshold as well, since there it is adjusted
 * before it is shown.
 */
#include "app/ui/BrandGradient.h"
#include "app/ui/Contrast.h"
#include "app/ui/DynamicColor.h"
#include "app/ui/EcosystemColors.h"
#include "app/ui/EcosystemText.h"
#include "app/ui/PercentText.h"
#include "app/ui/SemanticColor.h"
#include "app/ui/SymbolView.h"
#include "tests/app/ui/KitTestSupport.h"

#include <QLabel>
#include <QLocale>
#include <QPainter>

#include <gtest/gtest.h>

using namespace quarnel;
using namespace quarnel::test;

namespace
{

/// Sets the default locale for the scope.
class ScopedLocale
{
public:
    explicit ScopedLocale(const QLocale &locale) { QLocale::setDefault(locale); }

    ~ScopedLocale() { QLocale::setDefault(m_previous); }

private:
    // A default-constructed QLocale takes the default in force at that moment. Members are
    // initialised before the constructor's body runs, so this holds the old locale by the time
    // setDefault replaces it, and the destructor can put it back.
    QLocale m_previous;
};

} // namespace

TEST(PercentText, RoundsToWholePercentsAndNeverShowsASmallShareAsNothing)
{
    // Shares above 0 and below 0.01 read "<1%", even 0.00999, which would round to 1. From 0.01
    // on, the nearest whole percent is shown: 0.456 is 45.6 and gives "46%". Values above 1 are
    // not capped.
    const struct {
        double fraction;
        const char *text;
    } cases[] = {
        {0, "0%"},
        {0.0001, "<1%"},
        {0.005, "<1%"},
        {0.009, "<1%"},
        {0.00999, "<1%"},
        {0.01, "1%"},
        {0.456, "46%"},
        {0.994, "99%"},
        {1, "100%"},
        {1.5, "150%"},
        {-0.25, "-25%"}, // the "<1%" rule needs a share above 0
    };

    for (const auto &c : cases) {
        SCOPED_TRACE(c.fraction);
        EXPECT_EQ(percentText(c.fraction).toStdString(), c.text);
    }
}

TEST(PercentText, UsesTheDefaultLocale)
{
    ScopedLocale arabic(QLocale(QLocale::Arabic, QLocale::Egypt));
    // Must be created after the scope above, because a default-constructed locale copies the
    // default of that moment.
    const QLocale locale;
    EXPECT_EQ(percentText(0.46), locale.toString(46) + locale.percent());
    EXPECT_NE(percentText(0.46), QStringLiteral("46%")) << "digits and sign come from the locale";
}

TEST(EcosystemText, ShortNamesAndFilterHelp)
{
    const struct {
        Ecosystem ecosystem;
        const char *shortName;
    } cases[] = {
        {Ecosystem::dotnet, ".NET"},
        {Ecosystem::node, "Node"},
        {Ecosystem::python, "Python"},
        {Ecosystem::rust, "Rust"},
        {Ecosystem::apple, "Swift"},
        {Ecosystem::dart, "Dart"},
        {Ecosystem::cpp, "C++"},
        {Ecosystem::ruby, "Ruby"},
        {Ecosystem::php, "PHP"},
        {Ecosystem::jvm, "Java"},
        {Ecosystem::unity, "Unity"},
    };

    // Makes the test fail when an ecosystem is added without a row here; the loop alone would not
    // notice.
    ASSERT_EQ(std::size(cases), allEcosystems.size());
    for (const auto &c : cases)
        EXPECT_EQ(shortName(c.ecosystem).toStdString(), c.shortName);

    EXPECT_EQ(helpText(EcosystemFilter::ecosystem(Ecosystem::node)).toStdString(), "Show only Node projects");
    // The display name, not the badge's short name.
    EXPECT_EQ(helpText(EcosystemFilter::ecosystem(Ecosystem::apple)).toStdString(), "Show only Xcode/Swift projects");
    // The help text says "C/C++" where the short name in the table is "C++".
    EXPECT_EQ(helpText(EcosystemFilter::ecosystem(Ecosystem::cpp)).toStdString(), "Show only C/C++ projects");
    EXPECT_EQ(helpText(EcosystemFilter::unsupported()).toStdString(),
        "Show projects Quarnel has no cleanup rules for (Elixir, Go, Godot, Haskell, and Terraform)");
}

TEST(EcosystemColors, EachEcosystemTakesItsLightOrDarkValueFromTheAppearance)
{
    // The literals hold red, green and blue without alpha. QColor::fromRgb ignores the alpha bits
    // and gives an opaque colour, so they can be compared directly. Dart, Ruby and JVM use one
    // value for both appearances.
    const struct {
        Ecosystem ecosystem;
        QRgb light;
        QRgb dark;
    } cases[] = {
        {Ecosystem::dotnet, 0x4A3AA7, 0x9085E9},
        {Ecosystem::node, 0xEDA100, 0xC98500},
        {Ecosystem::python, 0x2A78D6, 0x3987E5},
        {Ecosystem::rust, 0xEB6834, 0xD95926},
        {Ecosystem::apple, 0xE87BA4, 0xD55181},
        {Ecosystem::dart, 0x008300, 0x008300},
        {Ecosystem::cpp, 0xE34948, 0xE66767},
        {Ecosystem::ruby, 0x994AB0, 0x994AB0},
        {Ecosystem::php, 0x817EF2, 0x655ED0},
        {Ecosystem::jvm, 0x85700B, 0x85700B},
        {Ecosystem::unity, 0x93AB2C, 0x849B11},
    };

    ASSERT_EQ(std::size(cases), allEcosystems.size());
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(displayName(c.ecosystem)));
        const QColor light = ecosystemColors()[c.ecosystem].resolved(lightPalette());
        const QColor dark = ecosystemColors()[c.ecosystem].resolved(darkPalette());
        EXPECT_EQ(light, QColor::fromRgb(c.light));
        EXPECT_EQ(dark, QColor::fromRgb(c.dark));
        EXPECT_EQ(light.alpha(), 255);
    }
    // Compares addresses: both calls must return a reference to the same object.
    EXPECT_EQ(&ecosystemColors(), &ecosystemColors()) << "built once";
}

TEST(SemanticColor, AppearanceIsDecidedByTheWindowColour)
{
    QPalette palette = lightPalette();
    // A grey with three equal channels has that number as its lightness, so 128 and 127 pin the
    // border between light and dark exactly.
    palette.setColor(QPalette::Window, QColor(128, 128, 128));
    EXPECT_FALSE(isDarkAppearance(palette)) << "lightness 128 is light";
    palette.setColor(QPalette::Window, QColor(127, 127, 127));
    EXPECT_TRUE(isDarkAppearance(palette));
}

TEST(SemanticColor, RolesFollowThePaletteAndSystemColoursTheirPairs)
{
    const QPalette light = lightPalette();
    const QPalette dark = darkPalette();
    EXPECT_EQ(semanticColor(SemanticColor::primary, dark), QColor(Qt::white));
    // Secondary is the primary colour at 55% opacity. The tolerance covers the rounding of the
    // stored alpha.
    EXPECT_NEAR(semanticColor(SemanticColor::secondary, dark).alphaF(), 0.55, 0.01);
    // rgb() drops the alpha, so this compares the colour alone; the line above has covered the
    // opacity.
    EXPECT_EQ(semanticColor(SemanticColor::secondary, dark).rgb(), QColor(Qt::white).rgb());
    EXPECT_NEAR(semanticColor(SemanticColor::tertiary, light).alphaF(), 0.26, 0.01);
    EXPECT_NEAR(semanticColor(SemanticColor::quaternaryFill, light).alphaF(), 0.10, 0.01);
    // The accent is not a fixed pair like those below but follows the palette's highlight.
    EXPECT_EQ(semanticColor(SemanticColor::accent, light), light.color(QPalette::Highlight));

    const struct {
        SemanticColor role;
        QRgb light;
        QRgb dark;
    } pairs[] = {
        {SemanticColor::orange, 0xFF9500, 0xFF9F0A},
        {SemanticColor::yellow, 0xFFCC00, 0xFFD60A},
        {SemanticColor::green, 0x28CD41, 0x32D74B},
        {SemanticColor::red, 0xFF3B30, 0xFF453A},
        {SemanticColor::blue, 0x007AFF, 0x0A84FF},
        {SemanticColor::grey, 0x8E8E93, 0x98989D},
    };

    for (const auto &pair : pairs) {
        EXPECT_EQ(semanticColor(pair.role, light), QColor::fromRgb(pair.light));
        EXPECT_EQ(semanticColor(pair.role, dark), QColor::fromRgb(pair.dark));
    }
    // The opacity is attached to the unresolved colour and must survive resolving it against a
    // palette.
    EXPECT_NEAR(DynamicColor(SemanticColor::orange).withOpacity(0.15).resolved(light).alphaF(), 0.15, 0.01);
}

TEST(SemanticColor, ASymbolRepaintsInTheOtherAppearanceWithoutBeingRebuilt)
{
    // Installed before the view is made, so that its first rendering uses the light window
    // whatever the desktop's theme.
    ScopedPalette lightScope(lightPalette());
    SymbolView view(QStringLiteral("stop.fill"), SemanticColor::orange, 24);
    view.resize(24, 24);
    const QPoint middle(12, 12);
    // On the light window the orange deepens to the contrast of graphics; on the dark one it reads as it is.
    const QColor lightWindow = lightPalette().color(QPalette::Window);
    // The expected colour is computed with the same contrast helper, so the ratio is checked
    // separately below; otherwise an error in the helper could cancel itself out.
    EXPECT_EQ(rendered(&view).pixelColor(middle).rgb(),
        Contrast::readable(QColor::fromRgb(0xFF9500), lightWindow, Contrast::graphic).rgb());
    EXPECT_GE(Contrast::ratio(rendered(&view).pixelColor(middle), lightWindow), Contrast::graphic);

    // The view is neither rebuilt nor given a new colour. It has to resolve its stored role again
    // to show the dark orange.
    setApplicationPalette(darkPalette());
    EXPECT_EQ(rendered(&view).pixelColor(middle).rgb(), QColor::fromRgb(0xFF9F0A).rgb());
}

TEST(SemanticColor, ForegroundColourFollowsAnAppearanceChange)
{
    ScopedPalette lightScope(lightPalette());
    QWidget window;
    auto *label = new QLabel(QStringLiteral("x"), &window);
    setForegroundColor(label, SemanticColor::secondary);
    EXPECT_EQ(label->palette().color(QPalette::WindowText).rgb(), QColor(Qt::black).rgb());
    EXPECT_NEAR(label->palette().color(QPalette::WindowText).alphaF(), 0.55, 0.01);

    // The black of the light palette must turn white while the opacity stays, which shows that the
    // label keeps the role and not the resolved colour.
    setApplicationPalette(darkPalette());
    EXPECT_EQ(label->palette().color(QPalette::WindowText).rgb(), QColor(Qt::white).rgb());
    EXPECT_NEAR(label->palette().color(QPalette::WindowText).alphaF(), 0.55, 0.01);

    // Replaces the secondary role. The switch back to light below must then resolve orange, not
    // the role set first.
    setForegroundColor(label, SemanticColor::orange);
    EXPECT_EQ(label->palette().color(QPalette::WindowText), QColor::fromRgb(0xFF9F0A)) << "readable on dark as it is";
    setApplicationPalette(lightPalette());
    const QColor shown = label->palette().color(QPalette::WindowText);
    // Called without a target, the helper is expected to reach Contrast::text, whereas the symbol
    // above asks for Contrast::graphic.
    EXPECT_EQ(shown, Contrast::readable(QColor::fromRgb(0xFF9500), lightPalette().color(QPalette::Window)));
    EXPECT_GE(Contrast::ratio(shown, lightPalette().color(QPalette::Window)), Contrast::text);
}

TEST(BrandGradient, RunsFromTopToBottomThroughThreeColoursOverAnyRectangle)
{
    const QGradientStops stops = brandGradient().stops();
    ASSERT_EQ(stops.size(), 3);
    EXPECT_DOUBLE_EQ(stops[0].first, 0);
    EXPECT_DOUBLE_EQ(stops[1].first, 0.5);
    EXPECT_DOUBLE_EQ(stops[2].first, 1);

    // Filling two rectangles of different heights: the gradient spans each one.
    for (const int height : {90, 301}) {
        // A gradient with fixed coordinates could fit one height at most, so two different heights
        // show that it scales to the filled rectangle.
        QImage image(4, height, QImage::Format_ARGB32);
        image.fill(Qt::white);
        {
            // The inner scope ends the painter before the pixels are read.
            QPainter painter(&image);
            painter.fillRect(QRectF(0, 0, 4, height), brandGradient());
        }
        // The tolerance of 0.02, about 5 of 255 steps, absorbs 8-bit rounding and sampling at
        // pixel centres: row 45 of 90 lies at 45.5 / 90, or 0.506, not exactly at the middle stop.
        const auto near = [](QColor actual, float red, float green, float blue) {
            return std::abs(actual.redF() - red) < 0.02f && std::abs(actual.greenF() - green) < 0.02f
                && std::abs(actual.blueF() - blue) < 0.02f;
        };
        EXPECT_TRUE(near(image.pixelColor(1, 0), 0.35f, 0.40f, 1.00f)) << height;
        EXPECT_TRUE(near(image.pixelColor(1, height / 2), 0.23f, 0.25f, 0.77f)) << height;
        EXPECT_TRUE(near(image.pixelColor(1, height - 1), 0.12f, 0.12f, 0.39f)) << height;
    }
}
