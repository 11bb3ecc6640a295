/*
 * Helpers for the inspector's views: size text, coloured labels, the scroll area and the focus
 * ring.
 */
#include "app/main/InspectorKit.h"

#include "app/ui/TextSafety.h"
#include "core/base/ByteFormat.h"

#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

namespace quarnel::InspectorKit
{

QString bytesText(std::int64_t bytes)
{
    return QString::fromStdString(ByteFormat::string(bytes));
}

QLabel *makeLabel(const QString &text, const QFont &font, const DynamicColor &color, QWidget *parent)
{
    QLabel *label = makePlainLabel(text, parent);
    label->setFont(font);
    setForegroundColor(label, color);
    return label;
}

// Gives `owner` its layout, so `owner` must not have one yet. The caller still has to set the
// scrolled widget.
QScrollArea *makeScrollArea(QWidget *owner, const QString &objectName)
{
    auto *outer = new QVBoxLayout(owner);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *scroll = new QScrollArea(owner);
    scroll->setObjectName(objectName);
    scroll->setFrameShape(QFrame::NoFrame);
    // The inspector's controls take the focus; the area around them is no stop of its own.
    scroll->setFocusPolicy(Qt::NoFocus);
    // The content takes the viewport's width, which matters because horizontal scrolling is off.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    outer->addWidget(scroll);
    return scroll;
}

void paintFocusRing(QPainter &painter, const QRectF &rect, const QPalette &palette, double radius)
{
    const QColor ring = focusRingColor(palette);
    painter.save();
    painter.setPen(QPen(ring, 2));
    painter.setBrush(Qt::NoBrush);
    // The 2 px pen is centred on the outline; moving that in by 1 px keeps the whole stroke inside
    // `rect`. The saved state gives the caller back its pen and brush.
    painter.drawRoundedRect(rect.adjusted(1, 1, -1, -1), radius, radius);
    painter.restore();
}

} // namespace quarnel::InspectorKit
