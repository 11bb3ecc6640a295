#include "app/ui/TextSafety.h"

#include <QLabel>
#include <QVariant>

namespace quarnel
{

QLabel *makePlainLabel(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(parent);
    setPlainLabelText(label, text);
    return label;
}

void setPlainLabelText(QLabel *label, const QString &text)
{
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
}

QString plainAsRichText(const QString &text)
{
    if (text.isEmpty())
        return {};
    // The paragraph tag makes the text rich for certain; pre-wrap keeps runs of spaces and the line breaks.
    return QStringLiteral("<p style=\"white-space:pre-wrap\">") + text.toHtmlEscaped() + QStringLiteral("</p>");
}

QString plainToolTip(const QString &text)
{
    return plainAsRichText(text);
}

void setPlainToolTip(QWidget *widget, const QString &text)
{
    widget->setToolTip(plainToolTip(text));
    // Assistive tools read an empty description as the tooltip, markup and all: they get the plain text instead.
    // A description the widget chose for itself (one that is not the previous tooltip's text) stays.
    static const char previousProperty[] = "quarnelPlainToolTip";
    const QString description = widget->accessibleDescription();
    if (description.isEmpty() || description == widget->property(previousProperty).toString())
        widget->setAccessibleDescription(text);
    widget->setProperty(previousProperty, text);
}

QString actionText(const QString &text)
{
    QString doubled = text;
    doubled.replace(QLatin1Char('&'), QStringLiteral("&&"));
    return doubled;
}

} // namespace quarnel
