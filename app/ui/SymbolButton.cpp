/*
 * Paints a symbol as the whole face of a button and leaves presses, clicks and keys to
 * QAbstractButton. The setters store what to draw and ask for a repaint. The colour is resolved
 * against the palette at each paint, so a palette change needs no more than an update.
 */
#include "app/ui/SymbolButton.h"

#include "app/ui/SemanticColor.h"
#include "app/ui/Symbols.h"

#include <QEvent>
#include <QPainter>

namespace quarnel
{

namespace
{

// Added on each side: a symbol of 16 makes a button of 22.
constexpr int buttonRingMargin = 3;

} // namespace

SymbolButton::SymbolButton(
    const QString &symbol, const QString &accessibleName, const DynamicColor &color, QWidget *parent)
    : QAbstractButton(parent)
    , m_symbol(symbol)
    , m_color(color)
{
    setAccessibleName(accessibleName);
    // Reached with Tab only, so a click does not take the focus from where the user is typing.
    setFocusPolicy(Qt::TabFocus);
    setCursor(Qt::ArrowCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void SymbolButton::setSymbol(const QString &symbol)
{
    m_symbol = symbol;
    update();
}

void SymbolButton::setColor(const DynamicColor &color)
{
    m_color = color;
    update();
}

void SymbolButton::setSymbolSide(int side)
{
    m_side = side;
    updateGeometry();
    update();
}

QSize SymbolButton::sizeHint() const
{
    return QSize(m_side + 2 * buttonRingMargin, m_side + 2 * buttonRingMargin);
}

void SymbolButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor color = m_color.resolved(palette());
    // The alpha is scaled rather than set, so a translucent colour fades further: 0.5 becomes
    // about 0.23.
    if (!isEnabled())
        color.setAlphaF(color.alphaF() * 0.45f);
    else if (isDown())
        color = isDarkAppearance(palette()) ? color.lighter(140) : color.darker(160);
    const QRectF area =
        QRectF(rect()).adjusted(buttonRingMargin, buttonRingMargin, -buttonRingMargin, -buttonRingMargin);
    Symbols::paint(painter, area, m_symbol, color);
    if (hasFocus()) {
        const QColor ring = focusRingColor(palette());
        painter.setPen(QPen(ring, 2));
        painter.setBrush(Qt::NoBrush);
        // Inset by 1 with a pen of 2, the ring covers the outer two pixels of the margin and
        // leaves one clear before the symbol.
        painter.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 4, 4);
    }
}

void SymbolButton::changeEvent(QEvent *event)
{
    QAbstractButton::changeEvent(event);
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::EnabledChange)
        update();
}

} // namespace quarnel
