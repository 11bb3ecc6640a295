#pragma once

#include "app/ui/DynamicColor.h"

#include <QLinearGradient>

class QWidget;

namespace quarnel
{

/// The blue background of the About window and the onboarding brand pane: top to bottom through three colours at
/// evenly spaced stops. It is in object coordinates, so it spans whatever rectangle or shape it fills.
const QLinearGradient &brandGradient();

/// Makes the brand gradient the backdrop that the texts of `widget` and its children are read against, in light and
/// dark mode alike: the widget paints the gradient itself, and its palette's window colour becomes the gradient's
/// middle colour, on which the foreground colours are judged (against the light window colour, white would be
/// darkened to grey).
void setBrandGradientBackdrop(QWidget *widget);

/// White at `opacity`: the colour of text, symbols and lines drawn on the brand gradient, in light and dark mode.
DynamicColor onBrandGradient(qreal opacity = 1);

} // namespace quarnel
