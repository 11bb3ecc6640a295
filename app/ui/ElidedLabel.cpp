/*
 * Draws one line of text, elided afresh from the full string at each paint, so a resize needs no
 * stored short form. The size hints measure the same one-line form that is drawn, which is why
 * text and font changes renew the geometry as well as the picture.
 */
#include "app/ui/ElidedLabel.h"

#include "app/ui/KitAccessibility.h"
#include "app/ui/TextSafety.h"

#include <QAccessible>
#include <QEvent>
#include <QPainter>
#include <QStyle>

namespace quarnel
{

namespace
{

// A line break would make a second line that a one-line label cannot show; it reads as a space.
QString oneLine(const QString &text)
{
    QString line = text;
    line.replace(QLatin1Char('\n'), QLatin1Char(' '));
    line.replace(QChar::LineSeparator, QLatin1Char(' '));
    line.replace(QChar::ParagraphSeparator, QLatin1Char(' '));
    return line;
}

} // namespace

ElidedLabel::ElidedLabel(Qt::TextElideMode mode, QWidget *parent)
    : ElidedLabel(QString(), mode, parent)
{
}

ElidedLabel::ElidedLabel(const QString &text, Qt::TextElideMode mode, QWidget *parent)
    : QWidget(parent)
    , m_mode(mode)
{
    installKitAccessibility();
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    setText(text);
}

void ElidedLabel::setText(const QString &text)
{
    // An empty text always goes through: `m_text` starts out empty, and the constructor's first
    // call must still set the tooltip and the accessible name.
    if (text == m_text && !text.isEmpty())
        return;
    m_text = text;
    setPlainToolTip(this, text);
    setAccessibleName(text);
    updateGeometry();
    update();
}

void ElidedLabel::setElideMode(Qt::TextElideMode mode)
{
    // Neither size hint depends on the mode, so a repaint is enough.
    m_mode = mode;
    update();
}

void ElidedLabel::setAlignment(Qt::Alignment alignment)
{
    m_alignment = alignment;
    update();
}

QString ElidedLabel::shownText() const
{
    return fontMetrics().elidedText(oneLine(m_text), m_mode, contentsRect().width());
}

QSize ElidedLabel::sizeHint() const
{
    const QFontMetrics metrics = fontMetrics();
    const QMargins margins = contentsMargins();
    return QSize(metrics.horizontalAdvance(oneLine(m_text)) + 1, metrics.height()).grownBy(margins);
}

QSize ElidedLabel::minimumSizeHint() const
{
    const QFontMetrics metrics = fontMetrics();
    // The narrowest useful label holds just the ellipsis (U+2026), which lets a layout squeeze it
    // far below its text's width.
    return QSize(metrics.horizontalAdvance(QChar(0x2026)) + 1, metrics.height()).grownBy(contentsMargins());
}

void ElidedLabel::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const QRect area = contentsRect();
    // The vertical bits are masked out because the line is always centred vertically; a leading
    // alignment turns to the right in a right-to-left layout.
    const Qt::Alignment horizontal = QStyle::visualAlignment(layoutDirection(), m_alignment & Qt::AlignHorizontal_Mask);
    // The active group is used even in an inactive window, so only disabling the label changes its
    // colour.
    painter.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::WindowText));
    // Not clipped to the line: some fonts draw "_" below their descent, and a cut underscore reads as a space.
    painter.drawText(
        area, static_cast<int>(horizontal | Qt::AlignVCenter | Qt::TextSingleLine | Qt::TextDontClip), shownText());
}

void ElidedLabel::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::FontChange) {
        updateGeometry();
        update();
    }
}

} // namespace quarnel
