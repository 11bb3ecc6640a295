/*
 * Paints a button as a text link and reports a size that fits it. The title lives in the base
 * class's text, which measuring and painting both read. Colour and underline are worked out at
 * each paint from the enabled, pressed and hovered states, so the event handlers merely record the
 * hover and ask for repaints. sizeHint and paintEvent have to use the same margin, symbol side and
 * gap.
 */
#include "app/main/LinkButton.h"

#include "app/main/InspectorKit.h"
#include "app/ui/SemanticColor.h"
#include "app/ui/Symbols.h"

#include <QEvent>
#include <QPainter>

namespace quarnel
{

namespace
{

// As wide as the focus ring's stroke, so the ring runs around the title and not through it.
constexpr int margin = 2;
constexpr int symbolGap = 3;

} // namespace

LinkButton::LinkButton(const QString &title, QWidget *parent)
    : QAbstractButton(parent)
{
    QAbstractButton::setText(title);
    setAccessibleName(title);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void LinkButton::setSymbol(const QString &symbol)
{
    m_symbol = symbol;
    updateGeometry();
    update();
}

int LinkButton::symbolSide() const
{
    return m_symbol.isEmpty() ? 0 : fontMetrics().height() - 4;
}

// A 60 px title on a 16 px line gives 64 by 20 px; a symbol adds its 12 px side and the 3 px gap,
// making 79.
QSize LinkButton::sizeHint() const
{
    const QFontMetrics metrics = fontMetrics();
    int width = metrics.horizontalAdvance(text()) + 2 * margin;
    if (!m_symbol.isEmpty())
        width += symbolSide() + symbolGap;
    return QSize(width, metrics.height() + 2 * margin);
}

void LinkButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor color = semanticColor(SemanticColor::accent, palette());
    // Disabled is tested before pressed, so a disabled link is faded whatever its pressed state. A
    // pressed one moves away from the background: lighter on dark, darker on light.
    if (!isEnabled())
        color.setAlphaF(color.alphaF() * 0.45f);
    else if (isDown())
        color = isDarkAppearance(palette()) ? color.lighter(130) : color.darker(140);
    QRectF area = QRectF(rect()).adjusted(margin, margin, -margin, -margin);
    if (!m_symbol.isEmpty()) {
        const int side = symbolSide();
        Symbols::paint(painter, QRectF(area.left(), area.center().y() - side / 2.0, side, side), m_symbol, color);
        area.setLeft(area.left() + side + symbolGap);
    }
    QFont font = this->font();
    // No underline while disabled, even under the pointer, as the link does not react then.
    font.setUnderline(m_hovered && isEnabled());
    painter.setFont(font);
    painter.setPen(color);
    painter.drawText(area, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text());
    if (hasFocus())
        InspectorKit::paintFocusRing(painter, QRectF(rect()), palette(), 3);
}

void LinkButton::changeEvent(QEvent *event)
{
    QAbstractButton::changeEvent(event);
    if (event->type() == QEvent::FontChange) {
        updateGeometry();
    }
    // The enabled state changes the colour alone, so it needs a repaint but no new layout.
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::EnabledChange
        || event->type() == QEvent::FontChange)
        update();
}

void LinkButton::enterEvent(QEnterEvent *event)
{
    m_hovered = true;
    update();
    QAbstractButton::enterEvent(event);
}

void LinkButton::leaveEvent(QEvent *event)
{
    m_hovered = false;
    update();
    QAbstractButton::leaveEvent(event);
}

} // namespace quarnel
