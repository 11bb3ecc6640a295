#pragma once

#include <QColor>
#include <QPalette>

namespace quarnel
{

/// The colours the windows name by meaning rather than by value. The first five come from the palette (primary is
/// the window text, the next three the same text at lower opacity, accent the selection colour); the system colours
/// are fixed light and dark pairs.
enum class SemanticColor {
    primary,
    secondary,
    tertiary,
    quaternaryFill,
    accent,
    orange,
    yellow,
    green,
    red,
    blue,
    grey,
};

/// Dark appearance: the palette's window colour has a lightness below 128. Decided each time something is drawn, so
/// that a palette change switches every colour without rebuilding a view.
bool isDarkAppearance(const QPalette &palette);

/// The colour of `role` under `palette`'s appearance.
QColor semanticColor(SemanticColor role, const QPalette &palette);

} // namespace quarnel
