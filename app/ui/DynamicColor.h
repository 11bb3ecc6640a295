#pragma once

#include "app/ui/SemanticColor.h"

#include <QColor>
#include <QPalette>

class QWidget;

namespace quarnel
{

/// A colour that is chosen each time it is drawn: a semantic role of the palette, or a pair of a light and a dark
/// value, optionally at a lower opacity ("orange at opacity 0.15"). Resolve it against the palette of the widget
/// being painted, never once at construction, so that it follows the appearance.
class DynamicColor
{
public:
    DynamicColor(SemanticColor role); // implicit: a role is the most common colour

    /// `light` under a light appearance, `dark` under a dark one.
    static DynamicColor lightDark(const QColor &light, const QColor &dark);

    /// The same colour under both appearances.
    static DynamicColor fixed(const QColor &color) { return lightDark(color, color); }

    /// This colour with its opacity multiplied by `opacity` (0…1).
    DynamicColor withOpacity(qreal opacity) const;

    QColor resolved(const QPalette &palette) const;

    /// Whether this is a shade of the window text (primary to quaternary fill, at any opacity), readable by itself.
    bool isNeutral() const { return m_isRole && quarnel::isNeutral(m_role); }

    /// The colour under `palette` as text on `background`: a hue is moved in lightness just far enough to reach
    /// `floor` there; a neutral shade is left as it is.
    QColor resolvedOn(const QPalette &palette, const QColor &background, double floor) const;

    bool operator==(const DynamicColor &) const = default;

private:
    DynamicColor() = default;

    bool m_isRole = false;
    SemanticColor m_role = SemanticColor::primary;
    QColor m_light;
    QColor m_dark;
    qreal m_opacity = 1;
};

/// Draws `widget`'s text (its WindowText, Text and ButtonText roles) in `color`, and keeps doing so when the
/// application's palette or the widget's parent changes appearance. A hue (orange, the accent, …) is made readable on
/// the widget's background colour. Calling it again replaces the colour. The text
/// of labels, buttons and other widgets painted by the style takes it; children inherit it as palettes do. A role is
/// resolved against the palette the widget inherits, so secondary inside a secondary parent is fainter still.
void setForegroundColor(QWidget *widget, const DynamicColor &color);

} // namespace quarnel
