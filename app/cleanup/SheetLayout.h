#pragma once

class QBoxLayout;
class QPushButton;
class QWidget;

namespace quarnel
{

/// What the two cleanup sheets share about their frames and buttons.
namespace SheetLayout
{

/// The least height of `layout` (a vertical stack) at `width`: its margins and spacing plus each visible item's
/// least height, texts that wrap counted at the lines they need at that width.
int minimumHeightForWidth(const QBoxLayout *layout, int width);

/// Makes `sheet` at least `least` high and as high as its wrapped texts need at its current width, growing it
/// when it is smaller. Never shrinks below what the user gave it.
void fitHeight(QWidget *sheet, const QBoxLayout *layout, int least);

/// The filled look of a sheet's main button, in the accent colour of its palette at paint time.
void makeProminent(QPushButton *button);

} // namespace SheetLayout

} // namespace quarnel
