#pragma once

#include <QColor>
#include <QIcon>
#include <QPixmap>
#include <QRectF>
#include <QSize>
#include <QString>
#include <QStringList>

class QPainter;

/// The symbols the windows show, bundled as single-colour SVG drawings and keyed by the names the windows use
/// ("folder", "trash", "exclamationmark.triangle.fill", …). A symbol is drawn in one colour: its ink takes the
/// colour, its cut-outs stay transparent. Everything here runs on the GUI thread.
namespace quarnel::Symbols
{

/// The star-like symbol shown where a star cluster is asked for (the "Nothing to Clean" state, the tray, About).
QString starCluster();

/// Every bundled symbol name, sorted.
QStringList names();

bool exists(const QString &name);

/// The symbol in `color`, `size` device-independent pixels, rendered for `devicePixelRatio` (the pixmap carries that
/// ratio). A null pixmap for an unknown name or an empty size. Results are cached.
QPixmap pixmap(const QString &name, const QSize &size, const QColor &color, qreal devicePixelRatio);

/// Draws the symbol centred in `rect` (a square of its shorter side) at the painter's device pixel ratio.
void paint(QPainter &painter, const QRectF &rect, const QString &name, const QColor &color);

/// An icon that renders the symbol in `color` at whatever size and pixel ratio it is asked for; disabled at a
/// lower opacity. The colour is fixed: a view that follows the appearance builds its icons again on palette change.
QIcon icon(const QString &name, const QColor &color);

} // namespace quarnel::Symbols
