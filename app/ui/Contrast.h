#pragma once

#include <QColor>

namespace quarnel::Contrast
{

/// The least contrast ratio of ordinary text against what it is drawn on.
inline constexpr double text = 4.5;

/// The ratio the colour of small text in a capsule (a pill, a tag) is chosen for: its thin antialiased strokes never
/// reach their full colour, and what the eye (or a colour picker) meets must still reach the text floor.
inline constexpr double smallText = text + 0.3;

/// The least ratio of large text (24 px, or 18.7 px bold) and of coloured shapes that carry meaning: check boxes,
/// pills, bars, symbols, focus rings.
inline constexpr double graphic = 3;

/// The relative luminance of `color`'s red, green and blue (0 for black, 1 for white); alpha is ignored.
double luminance(const QColor &color);

/// `top` painted over the opaque `bottom` (source over): the opaque colour the eye sees.
QColor over(const QColor &top, const QColor &bottom);

/// The contrast ratio (1 to 21) of `foreground`, composited over the opaque `background`, against `background`.
double ratio(const QColor &foreground, const QColor &background);

/// `color` (composited over `background`) as it is when it reaches `floor` against `background`, or else with its
/// lightness moved away from the background's just far enough to reach it, keeping its hue and saturation. When no
/// lightness reaches it, the one of black and white that contrasts more. The result is opaque.
QColor readable(const QColor &color, const QColor &background, double floor = text);

/// A fill for text in `ink` (a selected row's highlight, a prominent button's accent): `fill` itself when `ink` reaches
/// the text floor on it, otherwise `fill` darkened (for a light ink) or lightened (for a dark one) until it does.
QColor fillUnder(const QColor &fill, const QColor &ink, double floor = text);

} // namespace quarnel::Contrast
