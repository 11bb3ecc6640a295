#pragma once

#include <QList>

class QWidget;

namespace quarnel
{

/// The widgets under `root` that Tab can stop at, in the order they are drawn: each layout's items in turn (a grid's
/// row by row), a splitter's panes and a scroll area's content in their order, then the children no layout places.
/// Hidden and disabled widgets are listed too (Tab passes over them); windows of their own are not.
QList<QWidget *> visualFocusOrder(QWidget *root);

/// Sets the Tab order of `window` to `visualFocusOrder(window)`.
void applyVisualFocusOrder(QWidget *window);

/// From now on, every Tab and Shift+Tab first brings the Tab order of the focused widget's window up to date with
/// what it draws, so that rows rebuilt or added later take their place instead of the end of the chain. Installing
/// more than once does nothing.
void installVisualFocusOrder();

} // namespace quarnel
