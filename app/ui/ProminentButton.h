#pragma once

class QPushButton;

namespace quarnel
{

/// Gives `button` the filled look of a window's main action: a rounded fill in the accent colour with its title in
/// the highlighted-text colour, the fill darkened (or lightened) at paint time as far as the title needs to stay
/// readable on it, whatever the palette. A disabled button is drawn by the style, as every disabled button is. Keeps
/// following palette changes by itself; calling it again changes nothing.
void makeProminent(QPushButton *button);

/// Whether `makeProminent` was applied to `button`.
bool isProminent(const QPushButton *button);

} // namespace quarnel
