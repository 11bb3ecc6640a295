#pragma once

#include <QLinearGradient>

namespace quarnel
{

/// The blue background of the About window and the onboarding brand pane: top to bottom through three colours at
/// evenly spaced stops. It is in object coordinates, so it spans whatever rectangle or shape it fills.
const QLinearGradient &brandGradient();

} // namespace quarnel
