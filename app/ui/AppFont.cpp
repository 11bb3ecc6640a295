/*
 * One builder and seven accessors, each keeping its font in a function-local static. Nothing is
 * built at load time, so the first call has to come after the application object exists and after
 * any change to the application font that should take effect.
 */
#include "app/ui/AppFont.h"

#include <QGuiApplication>

namespace quarnel::AppFont
{

namespace
{

QFont make(int pixelSize, QFont::Weight weight)
{
    QFont font = QGuiApplication::font();
    // A pixel size replaces the point size taken over from the application font.
    font.setPixelSize(pixelSize);
    font.setWeight(weight);
    return font;
}

} // namespace

const QFont &title2()
{
    static const QFont font = make(18, QFont::Normal);
    return font;
}

const QFont &title3()
{
    static const QFont font = make(16, QFont::Normal);
    return font;
}

const QFont &headline()
{
    static const QFont font = make(14, QFont::Bold);
    return font;
}

const QFont &body()
{
    static const QFont font = make(14, QFont::Normal);
    return font;
}

const QFont &callout()
{
    static const QFont font = make(13, QFont::Normal);
    return font;
}

const QFont &caption()
{
    static const QFont font = make(11, QFont::Normal);
    return font;
}

const QFont &caption2()
{
    static const QFont font = make(11, QFont::Normal);
    return font;
}

} // namespace quarnel::AppFont
