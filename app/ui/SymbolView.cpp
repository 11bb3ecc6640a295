/*
 * Paints one symbol over its whole area in a colour worked out at each paint from the palette, the
 * background and the enabled state. The setters only store a value and ask for a repaint.
 */
#include "app/ui/SymbolView.h"

#include "app/ui/Contrast.h"
#include "app/ui/Symbols.h"

#include <QEvent>
#include <QPainter>

namespace quarnel
{

SymbolView::SymbolView(const QString &symbol, const DynamicColor &color, int side, QWidget *parent)
    : QWidget(parent)
    , m_symbol(symbol)
    , m_color(color)
    , m_side(side)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void SymbolView::setSymbol(const QString &symbol)
{
    m_symbol = symbol;
    update();
}

void SymbolView::setColor(const DynamicColor &color)
{
    m_color = color;
    update();
}

void SymbolView::setSide(int side)
{
    m_side = side;
    // With a fixed size policy, the layout has to ask for the size again before the widget can
    // grow or shrink.
    updateGeometry();
    update();
}

void SymbolView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    // A coloured symbol carries meaning (a warning, a state): it keeps the contrast of graphics on the background.
    QColor color = m_color.resolvedOn(palette(), palette().color(backgroundRole()), Contrast::graphic);
    // Faded after the contrast adjustment, which would otherwise work on the weakened colour.
    if (!isEnabled())
        color.setAlphaF(color.alphaF() * 0.45f);
    Symbols::paint(painter, QRectF(rect()), m_symbol, color);
}

void SymbolView::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::EnabledChange)
        update();
}

} // namespace quarnel
