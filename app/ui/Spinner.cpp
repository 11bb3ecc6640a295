/*
 * Draws a ring of fading spokes and turns it by advancing a step counter from a timer. A tick only
 * moves the counter and asks for a repaint; painting derives each spoke's opacity from the
 * counter. Showing, hiding and a change of the motion setting all go through updateTimer(), which
 * alone starts or stops the timer.
 */
#include "app/ui/Spinner.h"

#include "app/ui/ReduceMotion.h"
#include "app/ui/SemanticColor.h"

#include <QEvent>
#include <QPainter>
#include <QtMath>

namespace quarnel
{

namespace
{

constexpr int spokes = 12;
// Integer division gives 83 ms, so a full turn takes 996 ms.
constexpr int stepIntervalMs = 1000 / spokes; // one turn a second

} // namespace

Spinner::Spinner(ControlSize size, QWidget *parent)
    : QWidget(parent)
    , m_size(size)
    , m_reduceMotion(ReduceMotion::isOn())
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    m_timer.setInterval(stepIntervalMs);
    connect(&m_timer, &QTimer::timeout, this, [this] {
        m_step = (m_step + 1) % spokes;
        update();
    });
}

void Spinner::setControlSize(ControlSize size)
{
    if (size == m_size)
        return;
    m_size = size;
    updateGeometry();
    update();
}

void Spinner::setReduceMotion(bool reduce)
{
    m_reduceMotion = reduce;
    updateTimer();
    update();
}

int Spinner::side(ControlSize size)
{
    switch (size) {
    case ControlSize::regular:
        return 32;
    case ControlSize::small:
        return 16;
    case ControlSize::mini:
        return 12;
    }
    return 16;
}

QSize Spinner::sizeHint() const
{
    return QSize(side(m_size), side(m_size));
}

void Spinner::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal extent = std::min(width(), height());
    const QPointF centre = QRectF(rect()).center();
    const qreal outer = extent / 2;
    const qreal inner = outer * 0.5;
    QPen pen(semanticColor(SemanticColor::primary, palette()));
    // The floor of 1.5 keeps small spinners legible: a side of 32 gives about 2.9, while 16 and 12
    // would fall below it.
    pen.setWidthF(std::max(1.5, extent / 11));
    pen.setCapStyle(Qt::RoundCap);
    for (int i = 0; i < spokes; ++i) {
        // The leading spoke is the darkest; the others fade behind it.
        const int age = (m_step - i + spokes) % spokes;
        QColor color = pen.color();
        // Age 0 gives an alpha of 0.85 and age 11 about 0.25, so even the oldest spoke stays
        // visible.
        color.setAlphaF(0.85f - 0.65f * static_cast<float>(age) / spokes);
        QPen spoke = pen;
        spoke.setColor(color);
        painter.setPen(spoke);
        // The quarter turn subtracted puts spoke 0 at the top. As y grows downwards, rising
        // indexes run clockwise: spoke 3 has angle 0 and points right.
        const qreal angle = 2 * M_PI * i / spokes - M_PI / 2;
        const QPointF direction(std::cos(angle), std::sin(angle));
        // The round cap reaches half a pen width past the line's end, so the outer end is pulled
        // in by that much to stay inside the widget.
        painter.drawLine(centre + direction * inner, centre + direction * (outer - pen.widthF() / 2));
    }
}

void Spinner::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    updateTimer();
}

void Spinner::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    updateTimer();
}

void Spinner::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        update();
}

void Spinner::updateTimer()
{
    if (isVisible() && !m_reduceMotion)
        m_timer.start();
    else
        m_timer.stop();
}

} // namespace quarnel
