#include "app/ui/SemanticColor.h"

#include "app/ui/Contrast.h"

#include <algorithm>
#include <cmath>

namespace quarnel
{

namespace
{

QColor withAlpha(QColor color, qreal alpha)
{
    color.setAlphaF(color.alphaF() * alpha);
    return color;
}

// The ratio of `text` at the 8-bit opacity `alpha` on `window` as a painter draws it: the blend lands on whole 8-bit
// channels, rounded either way, and the worse of the two counts. A shade that reaches the floor only before that
// rounding is read just under it.
double paintedRatio(const QColor &text, int alpha, const QColor &window)
{
    QColor shade = text;
    shade.setAlpha(alpha);
    const QColor blend = Contrast::over(shade, window);
    const auto rounded = [&](bool up) {
        const auto channel = [up](float value) {
            return static_cast<int>(up ? std::ceil(value * 255) : std::floor(value * 255));
        };
        return QColor(channel(blend.redF()), channel(blend.greenF()), channel(blend.blueF()));
    };
    return std::min(Contrast::ratio(rounded(false), window), Contrast::ratio(rounded(true), window));
}

// The window text at `alpha`, or at the least greater opacity at which it still reads on the window as painted: a
// theme whose text is itself soft would otherwise make the secondary shade unreadable.
QColor readableShade(const QPalette &palette, qreal alpha)
{
    const QColor text = palette.color(QPalette::WindowText);
    const QColor window = Contrast::over(palette.color(QPalette::Window), Qt::white);
    const QColor shade = withAlpha(text, alpha);
    const int opaque = text.alpha();
    const int start = shade.alpha();
    if (paintedRatio(text, start, window) >= Contrast::text || paintedRatio(text, opaque, window) < Contrast::text)
        return shade;
    // The least 8-bit opacity above `start` that reads; `opaque` does.
    int low = start;
    int high = opaque;
    while (high - low > 1) {
        const int middle = (low + high) / 2;
        if (paintedRatio(text, middle, window) >= Contrast::text)
            high = middle;
        else
            low = middle;
    }
    QColor result = text;
    result.setAlpha(high);
    return result;
}

QColor pair(const QPalette &palette, QRgb light, QRgb dark)
{
    return QColor::fromRgb(isDarkAppearance(palette) ? dark : light);
}

} // namespace

bool isDarkAppearance(const QPalette &palette)
{
    return palette.color(QPalette::Window).lightness() < 128;
}

QColor semanticColor(SemanticColor role, const QPalette &palette)
{
    const QColor text = palette.color(QPalette::WindowText);
    switch (role) {
    case SemanticColor::primary:
        return text;
    case SemanticColor::secondary:
        return readableShade(palette, 0.55);
    case SemanticColor::tertiary:
        return withAlpha(text, 0.26);
    case SemanticColor::quaternaryFill:
        return withAlpha(text, 0.10);
    case SemanticColor::accent:
        return palette.color(QPalette::Highlight);
    case SemanticColor::orange:
        return pair(palette, 0xFF9500, 0xFF9F0A);
    case SemanticColor::yellow:
        return pair(palette, 0xFFCC00, 0xFFD60A);
    case SemanticColor::green:
        return pair(palette, 0x28CD41, 0x32D74B);
    case SemanticColor::red:
        return pair(palette, 0xFF3B30, 0xFF453A);
    case SemanticColor::blue:
        return pair(palette, 0x007AFF, 0x0A84FF);
    case SemanticColor::grey:
        return pair(palette, 0x8E8E93, 0x98989D);
    }
    return text;
}

bool isNeutral(SemanticColor role)
{
    switch (role) {
    case SemanticColor::primary:
    case SemanticColor::secondary:
    case SemanticColor::tertiary:
    case SemanticColor::quaternaryFill:
        return true;
    default:
        return false;
    }
}

QColor textColor(SemanticColor role, const QPalette &palette, const QColor &background)
{
    const QColor color = semanticColor(role, palette);
    return isNeutral(role) ? color : Contrast::readable(color, background);
}

QColor linkColor(const QPalette &palette, const QColor &background)
{
    // The accent rather than the palette's link colour, which styles leave at a pure blue that matches nothing else
    // drawn in the accent (check boxes, bars, the selection).
    return Contrast::readable(palette.color(QPalette::Highlight), background);
}

QColor accentGraphic(const QPalette &palette, const QColor &background)
{
    return Contrast::readable(palette.color(QPalette::Highlight), background, Contrast::graphic);
}

QColor focusRingColor(const QPalette &palette)
{
    return accentGraphic(palette, palette.color(QPalette::Window));
}

AccentFill accentFill(const QPalette &palette, QPalette::ColorGroup group)
{
    const QColor ink = palette.color(group, QPalette::HighlightedText);
    const QColor fill = Contrast::fillUnder(palette.color(group, QPalette::Highlight), ink);
    return {fill, Contrast::readable(ink, fill)};
}

QPalette withReadableSelection(QPalette palette)
{
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        const AccentFill fill = accentFill(palette, group);
        palette.setColor(group, QPalette::Highlight, fill.fill);
        palette.setColor(group, QPalette::HighlightedText, fill.text);
    }
    return palette;
}

CapsuleColors capsuleColors(
    const QColor &hue, qreal opacity, const QColor &ink, const QColor &background, bool selected)
{
    if (selected) {
        const QColor solid = Contrast::over(hue, background);
        const QColor black(Qt::black);
        const QColor white(Qt::white);
        return {solid, Contrast::ratio(black, solid) >= Contrast::ratio(white, solid) ? black : white};
    }
    QColor fill = hue;
    fill.setAlphaF(fill.alphaF() * opacity);
    return {fill, Contrast::readable(ink, Contrast::over(fill, background), Contrast::smallText)};
}

} // namespace quarnel
