/*
 * Draws the application icon in code, a gradient tile with three white stars on a grid of 100
 * units, so that pixmap() can paint it at whatever size is asked for and icon() can gather eight
 * such sizes.
 */
#include "app/shell/AppIcon.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace quarnel::AppIcon
{

namespace
{

// A four-pointed star centred at `centre` whose points reach `radius`; its waist is a fifth of that.
QPainterPath star(QPointF centre, qreal radius)
{
    const qreal waist = radius * 0.2;
    QPainterPath path;
    for (int i = 0; i < 8; ++i) {
        // Goes round in steps of 45 degrees from the top, with even steps on a point and odd ones
        // on the waist: for a radius of 28, step 0 lies 28 above the centre and step 1 lies 5.6 to
        // the upper right.
        const qreal angle = M_PI / 4 * i - M_PI / 2;
        const qreal r = i % 2 == 0 ? radius : waist;
        const QPointF point(centre.x() + r * std::cos(angle), centre.y() + r * std::sin(angle));
        if (i == 0)
            path.moveTo(point);
        else
            path.lineTo(point);
    }
    path.closeSubpath();
    return path;
}

} // namespace

QPixmap pixmap(int size, qreal devicePixelRatio)
{
    // A size of 128 at a ratio of 2 gives 256 by 256 pixels, while the painter still counts 128
    // units.
    QPixmap pixmap(QSize(size, size) * devicePixelRatio);
    pixmap.setDevicePixelRatio(devicePixelRatio);
    pixmap.fill(Qt::transparent);

    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.scale(size / 100.0, size / 100.0); // drawn on a 100 × 100 grid

    QLinearGradient background(QPointF(0, 0), QPointF(100, 100));
    background.setColorAt(0, QColor(0x7B, 0x4D, 0xFF));
    background.setColorAt(1, QColor(0x1E, 0x88, 0xE5));
    painter.setPen(Qt::NoPen);
    painter.setBrush(background);
    painter.drawRoundedRect(QRectF(4, 4, 92, 92), 22, 22);

    painter.setBrush(Qt::white);
    painter.drawPath(star(QPointF(43, 56), 28));
    painter.setBrush(QColor(255, 255, 255, 215));
    painter.drawPath(star(QPointF(71, 29), 13));
    painter.setBrush(QColor(255, 255, 255, 170));
    painter.drawPath(star(QPointF(74, 72), 8));
    return pixmap;
}

QIcon icon()
{
    QIcon icon;
    for (const int size : {16, 22, 24, 32, 48, 64, 128, 256})
        icon.addPixmap(pixmap(size));
    return icon;
}

} // namespace quarnel::AppIcon
