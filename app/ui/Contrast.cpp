#include "app/ui/Contrast.h"

#include <algorithm>
#include <cmath>

namespace quarnel::Contrast
{

namespace
{

double linear(double channel)
{
    return channel <= 0.04045 ? channel / 12.92 : std::pow((channel + 0.055) / 1.055, 2.4);
}

double ratioOfLuminances(double a, double b)
{
    return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05);
}

// `moving`'s lightness pushed away from `fixed` (both opaque) until their ratio reaches `floor`. The lightness is
// searched on the line from where it is to black or to white, on which the luminance only grows or only falls.
QColor movedAway(const QColor &moving, const QColor &fixed, double floor)
{
    const double fixedLuminance = luminance(fixed);
    if (ratioOfLuminances(luminance(moving), fixedLuminance) >= floor)
        return moving;
    const bool darken = ratioOfLuminances(0, fixedLuminance) >= ratioOfLuminances(1, fixedLuminance);
    const QColor extreme = darken ? QColor(Qt::black) : QColor(Qt::white);
    if (ratioOfLuminances(luminance(extreme), fixedLuminance) < floor) {
        const QColor other = darken ? QColor(Qt::white) : QColor(Qt::black);
        return ratioOfLuminances(luminance(other), fixedLuminance)
                > ratioOfLuminances(luminance(extreme), fixedLuminance)
            ? other
            : extreme;
    }
    float hue = 0;
    float saturation = 0;
    float lightness = 0;
    float alpha = 0;
    moving.getHslF(&hue, &saturation, &lightness, &alpha);
    // `near` fails the floor, `far` reaches it; halve the distance until it is below a step of the 8-bit channels.
    double nearLightness = lightness;
    double farLightness = darken ? 0 : 1;
    for (int step = 0; step < 24 && std::abs(farLightness - nearLightness) > 0.5 / 255; ++step) {
        const double middle = (nearLightness + farLightness) / 2;
        const QColor candidate = QColor::fromHslF(hue, saturation, static_cast<float>(middle));
        if (ratioOfLuminances(luminance(candidate), fixedLuminance) >= floor)
            farLightness = middle;
        else
            nearLightness = middle;
    }
    QColor result = QColor::fromHslF(hue, saturation, static_cast<float>(farLightness)).toRgb();
    // The 8-bit rounding of the channels may cost the last hundredth: step on until the floor holds.
    for (int step = 0; step < 8 && ratioOfLuminances(luminance(result), fixedLuminance) < floor; ++step)
        result = darken ? result.darker(102) : result.lighter(102);
    return ratioOfLuminances(luminance(result), fixedLuminance) >= floor ? result : extreme;
}

} // namespace

double luminance(const QColor &color)
{
    const QColor rgb = color.toRgb();
    return 0.2126 * linear(rgb.redF()) + 0.7152 * linear(rgb.greenF()) + 0.0722 * linear(rgb.blueF());
}

QColor over(const QColor &top, const QColor &bottom)
{
    const QColor a = top.toRgb();
    const QColor b = bottom.toRgb();
    const double alpha = a.alphaF();
    return QColor::fromRgbF(static_cast<float>(a.redF() * alpha + b.redF() * (1 - alpha)),
        static_cast<float>(a.greenF() * alpha + b.greenF() * (1 - alpha)),
        static_cast<float>(a.blueF() * alpha + b.blueF() * (1 - alpha)));
}

double ratio(const QColor &foreground, const QColor &background)
{
    return ratioOfLuminances(luminance(over(foreground, background)), luminance(background));
}

QColor readable(const QColor &color, const QColor &background, double floor)
{
    const QColor opaqueBackground = over(background, Qt::white);
    return movedAway(over(color, opaqueBackground), opaqueBackground, floor);
}

QColor fillUnder(const QColor &fill, const QColor &ink, double floor)
{
    const QColor opaqueFill = over(fill, Qt::white);
    return movedAway(opaqueFill, over(ink, opaqueFill), floor);
}

} // namespace quarnel::Contrast
