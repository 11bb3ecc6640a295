/*
 * Paints a line of text, optionally after a symbol, on a capsule, and reports the size that this
 * painting takes. The setters store their values and ask for a repaint, and for a new layout too
 * where the size may change. sizeHint and paintEvent add up the same paddings, symbol side and
 * gap, so a change to one needs the same change in the other. Colours stay dynamic and are
 * resolved against the palette during painting.
 */
#include "app/main/CapsuleLabel.h"

#include "app/ui/Symbols.h"

#include <QEvent>
#include <QPainter>

namespace quarnel
{

namespace
{

constexpr int symbolGap = 3;

} // namespace

CapsuleLabel::CapsuleLabel(
    const QString &text, const DynamicColor &foreground, const DynamicColor &fill, QWidget *parent)
    : QWidget(parent)
    , m_foreground(foreground)
    , m_fill(fill)
{
    // Fixed both ways: a layout gives the label its hint, neither stretching nor squeezing the
    // capsule.
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setText(text);
}

void CapsuleLabel::setText(const QString &text)
{
    m_text = text;
    setAccessibleName(text);
    updateGeometry();
    update();
}

void CapsuleLabel::setSymbol(const QString &symbol)
{
    m_symbol = symbol;
    updateGeometry();
    update();
}

void CapsuleLabel::setColors(const DynamicColor &foreground, const DynamicColor &fill)
{
    m_foreground = foreground;
    m_fill = fill;
    // Colours do not affect the size, so no new layout is asked for.
    update();
}

void CapsuleLabel::setPadding(int horizontal, int vertical)
{
    m_horizontalPadding = horizontal;
    m_verticalPadding = vertical;
    updateGeometry();
    update();
}

int CapsuleLabel::symbolSide() const
{
    // Slightly less than the line height, so the symbol does not decide the capsule's height: a 16
    // px line gives a 13 px symbol.
    return m_symbol.isEmpty() ? 0 : fontMetrics().height() - 3;
}

// With a 40 px text, a 16 px line and the default padding this is 40 + 10 = 50 by 18 px; a symbol
// adds 13 + 3, making 66.
QSize CapsuleLabel::sizeHint() const
{
    const QFontMetrics metrics = fontMetrics();
    int width = metrics.horizontalAdvance(m_text) + 2 * m_horizontalPadding;
    if (!m_symbol.isEmpty())
        width += symbolSide() + symbolGap;
    return QSize(width, metrics.height() + 2 * m_verticalPadding);
}

void CapsuleLabel::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF area = QRectF(rect());
    // Half the height as corner radius turns both ends into half circles.
    const double radius = area.height() / 2;
    painter.setPen(Qt::NoPen);
    painter.setBrush(m_fill.resolved(palette()));
    painter.drawRoundedRect(area, radius, radius);

    const QColor ink = m_foreground.resolved(palette());
    QRectF content = area.adjusted(m_horizontalPadding, m_verticalPadding, -m_horizontalPadding, -m_verticalPadding);
    if (!m_symbol.isEmpty()) {
        const int side = symbolSide();
        Symbols::paint(painter, QRectF(content.left(), content.center().y() - side / 2.0, side, side), m_symbol, ink);
        content.setLeft(content.left() + side + symbolGap);
    }
    painter.setPen(ink);
    painter.setFont(font());
    painter.drawText(content, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, m_text);
}

void CapsuleLabel::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::FontChange)
        updateGeometry();
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::FontChange)
        update();
}

} // namespace quarnel
