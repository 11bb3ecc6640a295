#pragma once

#include "app/ui/DynamicColor.h"

#include <QString>

#include <cstdint>
#include <string_view>

class QFont;
class QLabel;
class QPainter;
class QPalette;
class QRectF;
class QScrollArea;
class QWidget;

/// Small pieces the inspector column's views share.
namespace quarnel::InspectorKit
{

/// `ByteFormat::string(bytes)` as a QString.
QString bytesText(std::int64_t bytes);

/// A plain-text label in `font` and `color`.
QLabel *makeLabel(const QString &text, const QFont &font, const DynamicColor &color, QWidget *parent);

/// The column's vertical scroll area filling `owner`: no frame, no horizontal scrolling, the window's background.
QScrollArea *makeScrollArea(QWidget *owner, const QString &objectName);

/// The keyboard-focus ring of the column's custom-drawn buttons, inside `rect`.
void paintFocusRing(QPainter &painter, const QRectF &rect, const QPalette &palette, double radius);

} // namespace quarnel::InspectorKit
