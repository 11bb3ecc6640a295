#include "app/ui/SemanticColor.h"

namespace quarnel
{

namespace
{

QColor withAlpha(QColor color, qreal alpha)
{
    color.setAlphaF(color.alphaF() * alpha);
    return color;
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
        return withAlpha(text, 0.55);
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

} // namespace quarnel
