#include "app/ui/Contrast.h"

#include "app/ui/AppFont.h"
#include "app/ui/DynamicColor.h"
#include "app/ui/ProminentButton.h"
#include "app/ui/SemanticColor.h"
#include "app/ui/StatusPill.h"
#include "tests/app/ui/DesktopPalettes.h"
#include "tests/app/ui/KitTestSupport.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

#include <gtest/gtest.h>
#include <string>
#include <vector>

using namespace quarnel;
using namespace quarnel::test;

namespace
{

std::string name(const QColor &color)
{
    return color.name(QColor::HexArgb).toStdString();
}

TEST(Contrast, RatiosFollowTheRelativeLuminance)
{
    const struct {
        QColor foreground;
        QColor background;
        double ratio;
    } cases[] = {
        {Qt::black, Qt::white, 21},
        {Qt::white, Qt::white, 1},
        {QColor(0x76, 0x76, 0x76), Qt::white, 4.54},
        {QColor(0xFF, 0x95, 0x00), QColor(0xEC, 0xEC, 0xEC), 1.86}, // the system orange on a light window
        {QColor(0, 0, 0, 128), Qt::white, 4.00}, // half-transparent black reads as mid grey
    };

    for (const auto &c : cases) {
        EXPECT_NEAR(Contrast::ratio(c.foreground, c.background), c.ratio, 0.01) << name(c.foreground);
        if (c.foreground.alpha() == 255) {
            EXPECT_NEAR(Contrast::ratio(c.background, c.foreground), c.ratio, 0.01) << "either way round";
        }
    }
}

TEST(Contrast, ReadableMovesOnlyTheLightnessAndOnlyAsFarAsNeeded)
{
    const QColor lightWindow(0xEC, 0xEC, 0xEC);
    const QColor darkWindow(0x2B, 0x2B, 0x2E);
    const QColor orange(0xFF, 0x95, 0x00);
    const QColor deepBlue(0x1C, 0x3F, 0x7A);

    // Readable already: unchanged.
    EXPECT_EQ(Contrast::readable(Qt::black, lightWindow), QColor(Qt::black));
    EXPECT_EQ(Contrast::readable(orange, darkWindow).rgb(), orange.rgb());

    // Orange on light grey deepens, deep blue on dark grey lightens; each reaches the floor, keeps its hue and
    // stops close to it (a darker step would be needless).
    for (const auto &[color, background, floor] :
        std::vector<std::tuple<QColor, QColor, double>>{{orange, lightWindow, Contrast::text},
            {orange, lightWindow, Contrast::graphic},
            {deepBlue, darkWindow, Contrast::text},
            {deepBlue, darkWindow, Contrast::graphic}}) {
        const QColor shown = Contrast::readable(color, background, floor);
        EXPECT_GE(Contrast::ratio(shown, background), floor) << name(color);
        EXPECT_LT(Contrast::ratio(shown, background), floor + 0.25) << name(color);
        EXPECT_NEAR(shown.hslHueF(), color.hslHueF(), 0.02) << name(color);
    }
    EXPECT_LT(Contrast::readable(orange, lightWindow).lightnessF(), orange.lightnessF());
    EXPECT_GT(Contrast::readable(deepBlue, darkWindow).lightnessF(), deepBlue.lightnessF());

    // On a mid grey no colour reaches 7:1: the better of black and white it is.
    const QColor middle(0x77, 0x77, 0x77);
    EXPECT_EQ(Contrast::readable(QColor(0x70, 0x70, 0x70), middle, 7), QColor(Qt::black));
    EXPECT_EQ(Contrast::readable(QColor(0x80, 0x80, 0x80), middle, 7), QColor(Qt::black));
}

TEST(Contrast, FillUnderDeepensAPaleAccentForWhiteText)
{
    const QColor pale(0x7F, 0xB2, 0xF0);
    const QColor fill = Contrast::fillUnder(pale, Qt::white);
    EXPECT_GE(Contrast::ratio(Qt::white, fill), Contrast::text);
    EXPECT_LT(fill.lightnessF(), pale.lightnessF());
    EXPECT_NEAR(fill.hslHueF(), pale.hslHueF(), 0.02);
    // Dark text on a yellow highlight reads already.
    const QColor yellow(0xFF, 0xD5, 0x4F);
    EXPECT_EQ(Contrast::fillUnder(yellow, Qt::black).rgb(), yellow.rgb());
}

QPalette paletteOf(
    QColor window, QColor base, QColor alternate, QColor text, QColor highlight, QColor highlighted, QColor link)
{
    QPalette palette;
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
        palette.setColor(group, QPalette::Window, window);
        palette.setColor(group, QPalette::WindowText, text);
        palette.setColor(group, QPalette::Base, base);
        palette.setColor(group, QPalette::AlternateBase, alternate);
        palette.setColor(group, QPalette::Text, text);
        palette.setColor(group, QPalette::ButtonText, text);
        palette.setColor(group, QPalette::Highlight, highlight);
        palette.setColor(group, QPalette::HighlightedText, highlighted);
        palette.setColor(group, QPalette::Link, link);
    }
    return palette;
}

struct NamedPalette {
    const char *name;
    QPalette palette;
};

std::vector<NamedPalette> palettes()
{
    const QColor white(Qt::white);
    const QColor black(Qt::black);
    return {
        {"light",
            paletteOf(QColor(0xEC, 0xEC, 0xEC),
                white,
                QColor(0xF5, 0xF5, 0xF5),
                black,
                QColor(0x00, 0x7A, 0xFF),
                white,
                QColor(0x00, 0x7A, 0xFF))},
        {"dark",
            paletteOf(QColor(0x1E, 0x1E, 0x1E),
                QColor(0x2A, 0x2A, 0x2A),
                QColor(0x32, 0x32, 0x32),
                white,
                QColor(0x0A, 0x84, 0xFF),
                white,
                QColor(0x0A, 0x84, 0xFF))},
        // The style's own light default: a mid blue highlight.
        {"light, mid-blue highlight",
            paletteOf(QColor(0xEF, 0xEF, 0xEF),
                white,
                QColor(0xF7, 0xF7, 0xF7),
                black,
                QColor(0x30, 0x8C, 0xC6),
                white,
                QColor(0x00, 0x00, 0xFF))},
        // A pale accent, which white text cannot read on as it is.
        {"light, pale accent",
            paletteOf(QColor(0xF6, 0xF5, 0xF4),
                white,
                QColor(0xF6, 0xF5, 0xF4),
                QColor(0x24, 0x1F, 0x31),
                QColor(0x7F, 0xB2, 0xF0),
                white,
                QColor(0x1A, 0x5F, 0xB4))},
        // A dark theme whose highlight and link are a deep blue.
        {"dark, deep-blue highlight",
            paletteOf(QColor(0x2B, 0x2B, 0x2E),
                QColor(0x1F, 0x1F, 0x22),
                QColor(0x26, 0x26, 0x29),
                QColor(0xEC, 0xEC, 0xEE),
                QColor(0x1C, 0x3F, 0x7A),
                white,
                QColor(0x1C, 0x3F, 0x7A))},
        // The dark palettes of the two desktops, from their schemes' published colours.
        {"KDE Breeze Dark", breezeDarkPalette()},
        {"GNOME Adwaita dark", adwaitaDarkPalette()},
    };
}

// One row of the table: a colour the windows draw, what it is drawn on, the floor it must reach.
struct Pair {
    std::string what;
    QColor foreground;
    QColor background;
    double floor;
};

std::vector<Pair> kitPairs(const QPalette &palette)
{
    std::vector<Pair> pairs;
    const QColor window = palette.color(QPalette::Window);
    const std::pair<const char *, QColor> grounds[] = {
        {"window", window},
        {"base", palette.color(QPalette::Base)},
        {"alternate base", palette.color(QPalette::AlternateBase)},
    };
    const std::pair<const char *, SemanticColor> texts[] = {
        {"primary", SemanticColor::primary},
        {"secondary", SemanticColor::secondary},
        {"accent", SemanticColor::accent},
        {"orange", SemanticColor::orange},
        {"yellow", SemanticColor::yellow},
        {"green", SemanticColor::green},
        {"red", SemanticColor::red},
        {"blue", SemanticColor::blue},
        {"grey", SemanticColor::grey},
    };
    for (const auto &[groundName, ground] : grounds) {
        const std::string on = std::string(" on ") + groundName;
        for (const auto &[textName, role] : texts)
            pairs.push_back({std::string(textName) + " text" + on, textColor(role, palette, ground), ground, 4.5});
        pairs.push_back({"link" + on, linkColor(palette, ground), ground, 4.5});
        pairs.push_back({"checked box" + on, accentGraphic(palette, ground), ground, 3});
        for (const ActivityStatus status : {ActivityStatus::active, ActivityStatus::older, ActivityStatus::inactive}) {
            const StatusPill::Colors pill = StatusPill::colors(status, palette, ground, false);
            const QColor capsule = Contrast::over(pill.fill, ground);
            pairs.push_back({StatusPill::text(status).toStdString() + " pill" + on, pill.text, capsule, 4.5});
        }
        // The tags and the History window's pills: text in the tint's own hue on the tinted capsule.
        for (const auto &[hueName, hue] :
            {std::pair<const char *, SemanticColor>{"orange", SemanticColor::orange}, {"blue", SemanticColor::blue}}) {
            const QColor color = semanticColor(hue, palette);
            const CapsuleColors tag = capsuleColors(color, 0.15, color, ground);
            pairs.push_back({std::string(hueName) + " tag" + on, tag.text, Contrast::over(tag.fill, ground), 4.5});
        }
    }
    pairs.push_back({"focus ring on window", focusRingColor(palette), window, 3});

    // The selection and the prominent buttons: text on the accent fill, and pills on a selected row.
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
        const AccentFill fill = accentFill(palette, group);
        pairs.push_back({"highlighted text on the accent fill", fill.text, fill.fill, 4.5});
        QPalette selected = palette;
        selected.setColor(QPalette::WindowText, fill.text);
        pairs.push_back({"secondary text on a selected row",
            Contrast::readable(semanticColor(SemanticColor::secondary, selected), fill.fill),
            fill.fill,
            4.5});
        for (const ActivityStatus status : {ActivityStatus::active, ActivityStatus::older, ActivityStatus::inactive}) {
            const StatusPill::Colors pill = StatusPill::colors(status, palette, fill.fill, true);
            pairs.push_back({StatusPill::text(status).toStdString() + " pill on a selected row",
                pill.text,
                Contrast::over(pill.fill, fill.fill),
                4.5});
        }
        const QColor orange = semanticColor(SemanticColor::orange, palette);
        const CapsuleColors history = capsuleColors(orange, 0.14, orange, fill.fill, true);
        pairs.push_back({"history pill on a selected row", history.text, history.fill, 4.5});
    }
    return pairs;
}

TEST(Contrast, EveryPairOfTheKitReachesItsFloorInEveryPalette)
{
    for (const NamedPalette &named : palettes()) {
        for (const Pair &pair : kitPairs(named.palette)) {
            EXPECT_GE(Contrast::ratio(pair.foreground, pair.background), pair.floor)
                << named.name << ": " << pair.what << " (" << name(pair.foreground) << " on " << name(pair.background)
                << ")";
        }
    }
}

TEST(Contrast, TheAdjustmentsKeepTheirHueWhereTheyHadToMove)
{
    // The deep-blue theme's links are a lighter blue, not white or grey; a pale accent's buttons a deeper blue.
    const std::vector<NamedPalette> all = palettes();
    const QPalette &deep = all[4].palette;
    const QColor link = linkColor(deep, deep.color(QPalette::Window));
    EXPECT_GT(link.lightnessF(), deep.color(QPalette::Highlight).lightnessF());
    EXPECT_NEAR(link.hslHueF(), deep.color(QPalette::Highlight).hslHueF(), 0.02);
    const QPalette &pale = all[3].palette;
    const QColor fill = accentFill(pale).fill;
    EXPECT_LT(fill.lightnessF(), pale.color(QPalette::Highlight).lightnessF());
    EXPECT_NEAR(fill.hslHueF(), pale.color(QPalette::Highlight).hslHueF(), 0.02);
    // A palette that is readable already is left as it is.
    const QPalette &dark = all[1].palette;
    EXPECT_EQ(linkColor(dark, dark.color(QPalette::Window)), dark.color(QPalette::Highlight));
}

TEST(ProminentButton, PaintsItsTitleOnAFillItReadsOn)
{
    const QPalette pale = palettes()[3].palette;
    ScopedPalette scope(pale);
    QPushButton button(QStringLiteral("Clean Project…"));
    makeProminent(&button);
    makeProminent(&button); // a second call changes nothing
    EXPECT_TRUE(isProminent(&button));
    EXPECT_EQ(button.findChildren<QObject *>(QString(), Qt::FindDirectChildrenOnly).size(), 1);
    button.resize(button.sizeHint());
    const QImage image = rendered(&button);
    // Above the centred title, inside the rounded fill.
    const QColor fill = image.pixelColor(image.width() / 2, 3);
    EXPECT_GE(Contrast::ratio(pale.color(QPalette::HighlightedText), fill), Contrast::text) << name(fill);
    EXPECT_GT(fill.blue(), fill.red()) << "still the accent's blue";

    // Disabled, the style draws it as every disabled button: no accent fill.
    button.setEnabled(false);
    const QColor disabled = rendered(&button).pixelColor(image.width() / 2, 3);
    EXPECT_LT(std::abs(disabled.blue() - disabled.red()), 24) << name(disabled);
}

// Pairs the table cannot see: what a widget paints, read back from its pixels. A colour computed right but blended
// in 8-bit steps, or drawn on another ground than the one it was computed for, fails here.
TEST(Contrast, PaintedTextReachesTheFloorInEveryPalette)
{
    for (const NamedPalette &named : palettes()) {
        ScopedPalette scope(named.palette);
        QWidget window;
        window.setAutoFillBackground(true);
        auto *layout = new QHBoxLayout(&window);
        auto *caption = new QLabel(QStringLiteral("Scanned 3 minutes ago"), &window);
        caption->setFont(AppFont::caption());
        setForegroundColor(caption, SemanticColor::secondary);
        layout->addWidget(caption);
        std::vector<StatusPill *> pills;
        for (const ActivityStatus status : {ActivityStatus::active, ActivityStatus::older, ActivityStatus::inactive}) {
            pills.push_back(new StatusPill(status, ActivitySettings(), &window));
            layout->addWidget(pills.back());
        }
        window.resize(window.sizeHint());
        window.show();
        QCoreApplication::processEvents();
        const QImage image = rendered(&window);
        const QColor ground = image.pixelColor(1, 1);
        ASSERT_EQ(ground.rgb(), named.palette.color(QPalette::Window).rgb()) << named.name;

        const double text = paintedContrast(image, caption->geometry(), ground);
        EXPECT_GE(text, Contrast::text) << named.name << ": secondary caption";
        for (StatusPill *pill : pills) {
            // The capsule's fill beside the text, inside its rounded ends.
            const QRect area = pill->geometry();
            const QColor fill = image.pixelColor(area.left() + 4, area.center().y());
            const double painted = paintedContrast(image, area.adjusted(5, 2, -5, -2), fill);
            EXPECT_GE(painted, Contrast::text) << named.name << ": " << StatusPill::text(pill->status()).toStdString()
                                               << " pill (fill " << name(fill) << ")";
        }
    }
}

} // namespace

TEST(ProminentButton, ItsFocusRingGoesAroundTheFillNotAcrossTheTitle)
{
    QWidget window;
    auto *other = new QPushButton(QStringLiteral("Cancel"), &window);
    auto *button = new QPushButton(QStringLiteral("Move Selected Items to Trash…"), &window);
    makeProminent(button);
    button->resize(button->sizeHint());
    button->move(0, other->sizeHint().height() + 8);
    window.resize(button->width() + 20, button->y() + button->height() + 20);
    window.show();
    QApplication::setActiveWindow(&window);
    other->setFocus();
    QCoreApplication::processEvents();
    const QImage unfocused = rendered(button);
    button->setFocus();
    QCoreApplication::processEvents();
    ASSERT_TRUE(button->hasFocus());
    const QImage focused = rendered(button);

    // The fill and the title inside it are drawn the same; only the band around the fill shows the ring.
    const QRect inside = QRect(QPoint(0, 0), unfocused.size()).adjusted(3, 3, -3, -3);
    int changedInside = 0;
    int changedAround = 0;
    for (int y = 0; y < unfocused.height(); ++y) {
        for (int x = 0; x < unfocused.width(); ++x) {
            if (unfocused.pixel(x, y) == focused.pixel(x, y))
                continue;
            ++(inside.contains(x, y) ? changedInside : changedAround);
        }
    }
    EXPECT_EQ(changedInside, 0);
    EXPECT_GT(changedAround, 2 * unfocused.width());
}
