#pragma once

class QLineEdit;
class QWidget;

namespace quarnel
{

/// Makes `field` its window's search or filter field: the window's find command (Ctrl+F) puts the focus there, and
/// Escape in it clears what it holds; with nothing in it, Escape goes on to the window (which may close). Its prompt
/// (the placeholder, often its only label) is drawn at the contrast of text on the field. GUI thread only.
void markFindField(QLineEdit *field);

/// The search or filter field of `window` that can take the focus now (shown and enabled), or null: the one of the
/// pane on screen when a window has several.
QLineEdit *findFieldOf(const QWidget *window);

/// Puts the focus in `window`'s find field with its text selected; false when it has none now.
bool focusFindField(const QWidget *window);

} // namespace quarnel
