/*
 * Measures, colours and paints a capsule with a status word in it, through static functions that
 * work without a widget and that the widget calls for itself. Measuring and painting use the same
 * font and text, so the capsule fits the word drawn in it. The widget keeps the status but not the
 * settings, which only word its tooltip: when they change, setStatus() has to be called again.
 */
#include "app/ui/StatusPill.h"

#include "app/model/QtText.h"
#include "app/ui/AppFont.h"
#include "app/ui/Contrast.h"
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
    // Rounded up to whole pixels, so that toSize() in sizeHint() loses no fraction: a text 33.4
    // wide gives 45.4 with its padding, hence 46.
    const QFontMetricsF metrics(font());
    return QSizeF(std::ceil(metrics.horizontalAdvance(text(status)) + 2 * pillPaddingX),
        std::ceil(metrics.height() + 2 * pillPaddingY));
}

StatusPill::Colors StatusPill::colors(
    ActivityStatus status, const QPalette &palette, const QColor &background, bool selected)
{
    const QColor hue = semanticColor(capsuleColor(status), palette);
    // Active starts from its own hue as the text colour, the other statuses from the window text.
    // Either is only a starting point, which capsuleColors() may change for the background.
    const QColor ink = status == ActivityStatus::active ? hue : semanticColor(SemanticColor::primary, palette);
    const CapsuleColors capsule = capsuleColors(hue, 0.18, ink, background, selected);
    return {capsule.fill, capsule.text};
}

void StatusPill::paint(QPainter &painter,
    const QRectF &bounds,
    ActivityStatus status,
    const QPalette &palette,
    const QColor &background,
    bool selected)
{
    const QSizeF pill = size(status);
    // Only the left edge and the vertical centre of `bounds` count: in a cell 40 high, a pill 18
    // high starts 11 below the top. A cell narrower than the pill does not shrink it.
    const QRectF rect(bounds.left(), bounds.center().y() - pill.height() / 2, pill.width(), pill.height());
    const Colors shown = colors(status, palette, background, selected);
    // The painter belongs to the caller, who gets its pen, brush, font and hints back unchanged.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(shown.fill);
    painter.drawRoundedRect(rect, rect.height() / 2, rect.height() / 2);
    painter.setPen(shown.text);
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
    // An unchanged status is not skipped, because the settings may have changed the tooltip's
    // range.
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
    paint(painter, QRectF(rect()), m_status, palette(), palette().color(backgroundRole()));
}

void StatusPill::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::PaletteChange)
        update();
    QWidget::changeEvent(event);
}

} // namespace quarnel
