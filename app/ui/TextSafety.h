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

/// Rich text that a tooltip shows as exactly `text`, line breaks kept; empty for an empty text (no tooltip). A
/// tooltip guesses whether its text is rich, so plain text must never be handed to it as it is.
QString plainToolTip(const QString &text);

/// `widget->setToolTip(plainToolTip(text))`.
void setPlainToolTip(QWidget *widget, const QString &text);

/// `text` for a `QAction` or button title, with every '&' doubled so that none becomes a mnemonic.
QString actionText(const QString &text);

} // namespace quarnel
