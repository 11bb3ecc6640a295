/*
 * Supplies the brand gradient, the white drawn on it, and a palette whose window colour is the
 * gradient's middle stop. That stop is one shared constant, so the gradient and the colour used
 * for contrast cannot drift apart.
 */
#include "app/ui/BrandGradient.h"

#include <QPalette>
#include <QWidget>

namespace quarnel
{

namespace
{

const QColor brandMiddle = QColor::fromRgbF(0.23f, 0.25f, 0.77f);

QLinearGradient makeBrandGradient()
{
    QLinearGradient gradient(0, 0, 0, 1);
    gradient.setCoordinateMode(QGradient::ObjectMode);
    gradient.setColorAt(0, QColor::fromRgbF(0.35f, 0.40f, 1.00f));
    gradient.setColorAt(0.5, brandMiddle);
    gradient.setColorAt(1, QColor::fromRgbF(0.12f, 0.12f, 0.39f));
    return gradient;
}

} // namespace

const QLinearGradient &brandGradient()
{
    static const QLinearGradient gradient = makeBrandGradient();
    return gradient;
}

void setBrandGradientBackdrop(QWidget *widget)
{
    QPalette palette = widget->palette();
    // All three groups are set, so the backdrop colour stays the same when the window loses
    // activation or the widget is disabled.
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
        palette.setColor(group, QPalette::Window, brandMiddle);
    widget->setPalette(palette);
}

DynamicColor onBrandGradient(qreal opacity)
{
    return DynamicColor::fixed(Qt::white).withOpacity(opacity);
}

} // namespace quarnel
