#include "app/ui/StatusPill.h"

#include "app/model/QtText.h"
#include "app/ui/AppFont.h"
#include "app/ui/DynamicColor.h"
#include "app/ui/SemanticColor.h"
#include "app/ui/TextSafety.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

namespace quarnel
{

namespace
{

constexpr qreal pillPaddingX = 6;
constexpr qreal pillPaddingY = 2;

SemanticColor capsuleColor(ActivityStatus status)
{
    switch (status) {
    case ActivityStatus::active:
        return SemanticColor::orange;
    case ActivityStatus::older:
        return SemanticColor::yellow;
    case ActivityStatus::inactive:
        return SemanticColor::green;
    }
    return SemanticColor::grey;
}

} // namespace

QString StatusPill::text(ActivityStatus status)
{
    return qString(displayName(status));
}

QString StatusPill::help(ActivityStatus status, const ActivitySettings &settings)
{
    return QString::fromStdString(rangeDescription(status, settings));
}

QFont StatusPill::font()
{
    QFont font = AppFont::caption();
    font.setWeight(QFont::Medium);
    return font;
}

QSizeF StatusPill::size(ActivityStatus status)
{
    const QFontMetricsF metrics(font());
    return QSizeF(std::ceil(metrics.horizontalAdvance(text(status)) + 2 * pillPaddingX),
        std::ceil(metrics.height() + 2 * pillPaddingY));
}

void StatusPill::paint(QPainter &painter, const QRectF &bounds, ActivityStatus status, const QPalette &palette)
{
    const QSizeF pill = size(status);
    const QRectF rect(bounds.left(), bounds.center().y() - pill.height() / 2, pill.width(), pill.height());
    const QColor base = semanticColor(capsuleColor(status), palette);
    QColor fill = base;
    fill.setAlphaF(0.18);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawRoundedRect(rect, rect.height() / 2, rect.height() / 2);
    painter.setPen(status == ActivityStatus::active ? base : semanticColor(SemanticColor::primary, palette));
    painter.setFont(font());
    painter.drawText(rect, Qt::AlignCenter | Qt::TextSingleLine, text(status));
    painter.restore();
}

StatusPill::StatusPill(ActivityStatus status, const ActivitySettings &settings, QWidget *parent)
    : QWidget(parent)
    , m_status(status)
{
    setObjectName(QStringLiteral("statusPill"));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setStatus(status, settings);
}

void StatusPill::setStatus(ActivityStatus status, const ActivitySettings &settings)
{
    m_status = status;
    setAccessibleName(text(status));
    setPlainToolTip(this, help(status, settings));
    updateGeometry();
    update();
}

QSize StatusPill::sizeHint() const
{
    return size(m_status).toSize();
}

void StatusPill::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    paint(painter, QRectF(rect()), m_status, palette());
}

void StatusPill::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::PaletteChange)
        update();
    QWidget::changeEvent(event);
}

} // namespace quarnel
