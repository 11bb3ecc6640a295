/*
 * Scales a fraction to whole percents in the locale's format, testing the raw fraction first
 * because 0.004 would otherwise round to 0.
 */
#include "app/ui/PercentText.h"

#include <QLocale>

namespace quarnel
{

namespace
{

QString formatted(double percent)
{
    const QLocale locale;
    return locale.toString(percent, 'f', 0) + locale.percent();
}

} // namespace

QString percentText(double fraction)
{
    if (fraction > 0 && fraction < 0.01)
        return QStringLiteral("<") + formatted(1);
    return formatted(fraction * 100);
}

} // namespace quarnel
