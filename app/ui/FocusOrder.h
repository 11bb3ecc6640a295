#pragma once

#include <QList>

class QWidget;

namespace quarnel
{

/// The widgets under `root` that Tab can stop at, in the order they are drawn: each layout's items in turn (a grid's
/// row by row), a splitter's panes and a scroll area's content in their order, then the children no layout places;
/// a focus follower right after its anchor.
/// Hidden and disabled widgets are listed too (Tab passes over them); windows of their own are not.
QList<QWidget *> visualFocusOrder(QWidget *root);

/// Makes Tab go from `anchor` straight to `follower`, a widget laid over `anchor` (a button drawn in a row of an item
/// view) that no layout places beside it.
void setFocusFollower(QWidget *anchor, QWidget *follower);

/// Sets the Tab order of `window` to `visualFocusOrder(window)`.
void applyVisualFocusOrder(QWidget *window);

/// From now on, every Tab and Shift+Tab first brings the Tab order of the focused widget's window up to date with
/// what it draws, so that rows rebuilt or added later take their place instead of the end of the chain. Installing
/// more than once does nothing.
void installVisualFocusOrder();

} // namespace quarnel
