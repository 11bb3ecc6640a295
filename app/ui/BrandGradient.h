#pragma once

#include "app/ui/DynamicColor.h"

#include <QLinearGradient>

namespace quarnel
{

/// The blue background of the About window and the onboarding brand pane: top to bottom through three colours at
/// evenly spaced stops. It is in object coordinates, so it spans whatever rectangle or shape it fills.
const QLinearGradient &brandGradient();

/// White at `opacity`: the colour of text, symbols and lines drawn on the brand gradient, in light and dark mode.
DynamicColor onBrandGradient(qreal opacity = 1);

} // namespace quarnel
