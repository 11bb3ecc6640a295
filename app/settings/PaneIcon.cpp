/*
 * Draws a settings pane's icon from scalable parts at whatever size is asked. One static paint
 * routine serves both the live widget, which repaints itself when its pane or palette changes, and
 * the pixmap for list rows. The pixmap is a snapshot of the palette and pixel ratio passed in, so
 * its holder has to make a new one when either changes.
 */
#include "app/settings/PaneIcon.h"

#include "app/ui/Symbols.h"

#include <QEvent>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

namespace quarnel
{

PaneIcon::PaneIcon(SettingsPane pane, int size, QWidget *parent)
    : QWidget(parent)
    , m_pane(pane)
    , m_size(size)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void PaneIcon::setPane(SettingsPane pane)
{
    m_pane = pane;
    update();
}

void PaneIcon::paint(QPainter &painter, const QRectF &rect, SettingsPane pane, const QPalette &palette)
{
    // Takes the largest centred square, so a rect that is not square does not stretch the icon: 40
    // by 20 gives a side of 20 starting 10 from the left.
    const qreal side = std::min(rect.width(), rect.height());
    const QRectF square(rect.center().x() - side / 2, rect.center().y() - side / 2, side, side);
    const QColor base = paneColor(pane).resolved(palette);
    // A single colour's gradient: a little lighter at the top, a little darker at the bottom.
    QLinearGradient gradient(square.topLeft(), square.bottomLeft());
    gradient.setColorAt(0, base.lighter(118));
    gradient.setColorAt(1, base.darker(108));
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(square, side * 0.25, side * 0.25);
    painter.fillPath(shape, gradient);
    const qreal symbolSide = side * 0.52;
    const QRectF symbolRect(
        square.center().x() - symbolSide / 2, square.center().y() - symbolSide / 2, symbolSide, symbolSide);
    Symbols::paint(painter, symbolRect, symbolName(pane), Qt::white);
    painter.restore();
}

QPixmap PaneIcon::pixmap(SettingsPane pane, int size, const QPalette &palette, qreal devicePixelRatio)
{
    // The image is allocated in device pixels: size 16 at ratio 2 makes 32 by 32. With the ratio
    // set before the painter opens, drawing still uses 16 logical units.
    QPixmap image(QSize(size, size) * devicePixelRatio);
    image.setDevicePixelRatio(devicePixelRatio);
    // A new pixmap's content is undefined, and the corners outside the rounded square are never
    // painted.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    paint(painter, QRectF(0, 0, size, size), pane, palette);
    return image;
}

void PaneIcon::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    paint(painter, QRectF(rect()), m_pane, palette());
}

void PaneIcon::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        update();
}

} // namespace quarnel
