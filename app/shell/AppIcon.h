#pragma once

#include <QIcon>
#include <QPixmap>

namespace quarnel
{

/// The application's icon, drawn in code until the window kit's symbols land: a rounded square in the brand's
/// violet-to-blue with a cluster of three four-pointed stars.
namespace AppIcon
{

/// The icon at the usual sizes from 16 to 256 pixels.
QIcon icon();

/// One rendering, `size` pixels square, for the given device pixel ratio.
QPixmap pixmap(int size, qreal devicePixelRatio = 1.0);

} // namespace AppIcon

} // namespace quarnel
