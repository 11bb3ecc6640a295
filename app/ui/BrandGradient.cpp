#include "app/ui/BrandGradient.h"

namespace quarnel
{

namespace
{

QLinearGradient makeBrandGradient()
{
    QLinearGradient gradient(0, 0, 0, 1);
    gradient.setCoordinateMode(QGradient::ObjectMode);
    gradient.setColorAt(0, QColor::fromRgbF(0.35f, 0.40f, 1.00f));
    gradient.setColorAt(0.5, QColor::fromRgbF(0.23f, 0.25f, 0.77f));
    gradient.setColorAt(1, QColor::fromRgbF(0.12f, 0.12f, 0.39f));
    return gradient;
}

} // namespace

const QLinearGradient &brandGradient()
{
    static const QLinearGradient gradient = makeBrandGradient();
    return gradient;
}

DynamicColor onBrandGradient(qreal opacity)
{
    return DynamicColor::fixed(Qt::white).withOpacity(opacity);
}

} // namespace quarnel
