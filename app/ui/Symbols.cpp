/*
 * Turns bundled SVG drawings into pixmaps and icons of one colour. `drawing` looks a name up,
 * reading its bytes from the resources once and keeping them; `tinted` renders and recolours them,
 * and `pixmap` stores the result in the shared QPixmapCache. `paint` and the icon engine both end
 * in `pixmap`, so for both an unknown name draws nothing.
 */
#include "app/ui/Symbols.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QIconEngine>
#include <QImage>
#include <QPainter>
#include <QPixmapCache>
#include <QSvgRenderer>

#include <cmath>

// A static library's resources are registered by hand: nothing else references them.
static void registerSymbolResources()
{
    // The macro declares a function where it stands, so it has to expand outside any namespace;
    // inside one the name would not match the generated function at link time.
    Q_INIT_RESOURCE(symbols);
}

namespace quarnel::Symbols
{

namespace
{

const QString resourceFolder = QStringLiteral(":/symbols/");
const QString suffix = QStringLiteral(".svg");

void ensureResources()
{
    static const bool registered = (registerSymbolResources(), true);
    Q_UNUSED(registered);
}

// Null for a name that cannot be read; the failure is not remembered, so the file is tried again
// next time. The pointer leads into the hash, and a later insert may move its entries: use it
// before asking for another name.
const QByteArray *drawing(const QString &name)
{
    ensureResources();
    static QHash<QString, QByteArray> loaded;
    auto found = loaded.constFind(name);
    if (found == loaded.constEnd()) {
        // Names come from code, but a name with a slash must not reach another resource.
        if (name.isEmpty() || name.contains(QLatin1Char('/')))
            return nullptr;
        QFile file(resourceFolder + name + suffix);
        if (!file.open(QIODevice::ReadOnly))
            return nullptr;
        found = loaded.insert(name, file.readAll());
    }
    return &found.value();
}

// The drawings use black for ink and white for cut-outs. In premultiplied pixels the ink left over is the alpha
// minus the red channel, so edges between the two and against the transparent background stay smooth.
QImage tinted(const QByteArray &svg, const QSize &devicePixels, const QColor &color)
{
    QImage image(devicePixels, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        // The inner block ends the painter before the pixels are read and rewritten below.
        QSvgRenderer renderer(svg);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        renderer.render(&painter, QRectF(QPointF(0, 0), QSizeF(devicePixels)));
    }
    const int red = color.red();
    const int green = color.green();
    const int blue = color.blue();
    const int alpha = color.alpha();
    for (int y = 0; y < image.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            // Opaque black has alpha 255 and red 0, so ink 255; opaque white has 255 and 255, so
            // ink 0; an edge pixel half covered by black has 128 and 0, so ink 128. A colour of
            // alpha 128 then turns full ink into 255 * 128 / 255 = 128.
            const int ink = std::max(0, qAlpha(line[x]) - qRed(line[x]));
            line[x] = qPremultiply(qRgba(red, green, blue, ink * alpha / 255));
        }
    }
    return image;
}

class SymbolIconEngine : public QIconEngine
{
public:
    SymbolIconEngine(const QString &name, const QColor &color)
        : m_name(name)
        , m_color(color)
    {
    }

    QIconEngine *clone() const override { return new SymbolIconEngine(m_name, m_color); }

    QString key() const override { return QStringLiteral("quarnel-symbol"); }

    QSize actualSize(const QSize &size, QIcon::Mode, QIcon::State) override { return size; }

    // Asked for device pixels: QIcon works out the pixel ratio of the result from its size.
    QPixmap pixmap(const QSize &size, QIcon::Mode mode, QIcon::State) override
    {
        return Symbols::pixmap(m_name, size, colorFor(mode), 1);
    }

    void paint(QPainter *painter, const QRect &rect, QIcon::Mode mode, QIcon::State) override
    {
        Symbols::paint(*painter, rect, m_name, colorFor(mode));
    }

    bool isNull() override { return !exists(m_name); }

private:
    QColor colorFor(QIcon::Mode mode) const
    {
        // Scales the colour's own alpha, so an opaque 255 becomes about 89 when disabled. The
        // alpha is part of the cache key in `Symbols::pixmap`, which keeps the two looks apart.
        QColor color = m_color;
        if (mode == QIcon::Disabled)
            color.setAlphaF(color.alphaF() * 0.35f);
        return color;
    }

    QString m_name;
    QColor m_color;
};

} // namespace

QString starCluster()
{
    return QStringLiteral("sparkles");
}

QStringList names()
{
    ensureResources();
    QStringList result;
    for (const QString &file : QDir(resourceFolder).entryList({QStringLiteral("*.svg")}, QDir::Files))
        result << file.chopped(suffix.size());
    result.sort();
    return result;
}

bool exists(const QString &name)
{
    return drawing(name) != nullptr;
}

QPixmap pixmap(const QString &name, const QSize &size, const QColor &color, qreal devicePixelRatio)
{
    // Written as a negation so that a NaN ratio is refused too.
    if (size.isEmpty() || !(devicePixelRatio > 0))
        return {};
    const QByteArray *svg = drawing(name);
    if (!svg)
        return {};
    const QSize devicePixels(qCeil(size.width() * devicePixelRatio), qCeil(size.height() * devicePixelRatio));
    // The key holds device pixels and not the ratio: 16 at ratio 2 and 32 at ratio 1 share one
    // 32x32 entry. The ratio is therefore set only after the cache, on this call's own copy.
    const QString key = QStringLiteral("quarnel-symbol:%1:%2x%3:%4")
                            .arg(name)
                            .arg(devicePixels.width())
                            .arg(devicePixels.height())
                            .arg(color.rgba(), 8, 16, QLatin1Char('0'));
    QPixmap result;
    if (!QPixmapCache::find(key, &result)) {
        result = QPixmap::fromImage(tinted(*svg, devicePixels, color));
        QPixmapCache::insert(key, result);
    }
    result.setDevicePixelRatio(devicePixelRatio);
    return result;
}

void paint(QPainter &painter, const QRectF &rect, const QString &name, const QColor &color)
{
    const qreal side = std::min(rect.width(), rect.height());
    if (side <= 0)
        return;
    const qreal ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1;
    // Rounded up, so a side of 15.5 is rendered at 16 and scaled down slightly, not up.
    const int pixels = qCeil(side);
    const QPixmap drawn = pixmap(name, QSize(pixels, pixels), color, ratio);
    if (drawn.isNull())
        return;
    // In a 40 by 20 rectangle the side is 20 and the target starts 10 from the left.
    const QRectF target(rect.center() - QPointF(side / 2, side / 2), QSizeF(side, side));
    painter.drawPixmap(target, drawn, QRectF(QPointF(0, 0), QSizeF(drawn.size())));
}

QIcon icon(const QString &name, const QColor &color)
{
    // The QIcon takes ownership of the engine.
    return QIcon(new SymbolIconEngine(name, color));
}

} // namespace quarnel::Symbols
