#pragma once

#include <QString>

class QLabel;
class QWidget;

/// Verbatim data (paths, project and folder names, messages, error texts) must show exactly as it is: never parsed
/// as rich text, never taken for a mnemonic. These helpers are the one way the windows put such text on screen.
namespace quarnel
{

/// A label that shows `text` literally (`Qt::PlainText`), whatever it holds ("<b>x" shows the angle brackets).
QLabel *makePlainLabel(const QString &text, QWidget *parent = nullptr);

/// Sets `text` on `label` and switches the label to plain text.
void setPlainLabelText(QLabel *label, const QString &text);

/// Rich text that shows as exactly `text`, line breaks and runs of spaces kept; empty for an empty text. For the
/// places that guess whether a text is rich (tooltips, a message box's informative text): plain text must never be
/// handed to them as it is.
QString plainAsRichText(const QString &text);

/// `plainAsRichText(text)`: a tooltip that shows exactly `text`; empty (no tooltip) for an empty text.
QString plainToolTip(const QString &text);

/// `widget->setToolTip(plainToolTip(text))`, and `text` as the widget's accessible description unless the widget
/// set a description of its own.
void setPlainToolTip(QWidget *widget, const QString &text);

/// `text` for a `QAction` or button title, with every '&' doubled so that none becomes a mnemonic.
QString actionText(const QString &text);

} // namespace quarnel
