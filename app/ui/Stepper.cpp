/*
 * Holds a whole number within a range and steps it from the mouse, a repeat timer and the keys.
 * They all call stepBy(), which computes a clamped target and passes it to setValue(), the one
 * place where the value changes and where accessibility and listeners are told. A mouse press also
 * stores a direction, which painting uses for the highlight and the timer for its steps, until
 * release or disabling clears it.
 */
#include "app/ui/Stepper.h"

#include "app/ui/KitAccessibility.h"
#include "app/ui/SemanticColor.h"

#include <QAccessible>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace quarnel
{

namespace
{

// The longer first wait lets a short click step just once; after it, a held arrow makes about 16
// steps a second.
constexpr int firstRepeatMs = 400;
constexpr int repeatMs = 60;
constexpr qreal stepperRingMargin = 2;

} // namespace

Stepper::Stepper(QWidget *parent)
    : QWidget(parent)
{
    installKitAccessibility();
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    connect(&m_repeat, &QTimer::timeout, this, &Stepper::repeat);
}

void Stepper::setRange(int minimum, int maximum)
{
    m_minimum = minimum;
    // std::clamp requires the lower bound not to exceed the upper one. A range of 5 to 3 becomes 5
    // to 5.
    m_maximum = std::max(minimum, maximum);
    // Going through setValue() emits valueChanged when the new range moves the value. It returns
    // early when the value still fits, so the repaint below is needed for the arrows, whose
    // faintness depends on the range.
    setValue(m_value);
    update();
}

void Stepper::setValue(int value)
{
    const int clamped = std::clamp(value, m_minimum, m_maximum);
    if (clamped == m_value)
        return;
    // Stored before anyone is told, so a listener reading value() sees the new number, and one
    // that sets the same number again ends at the check above instead of looping.
    m_value = clamped;
    update();
    QAccessibleValueChangeEvent event(this, m_value);
    QAccessible::updateAccessibility(&event);
    emit valueChanged(m_value);
}

void Stepper::stepBy(int steps)
{
    const int before = m_value;
    // In 64 bits, so that a step past the ends of int clamps instead of wrapping.
    const qint64 target = static_cast<qint64>(m_value) + steps;
    // Both bounds are ints, so the clamped target fits an int again. In a range of 0 to 99, a step
    // of 5 from 98 gives 99; another leaves 99 and emits nothing.
    setValue(static_cast<int>(std::clamp<qint64>(target, m_minimum, m_maximum)));
    if (m_value != before)
        emit stepped(m_value);
}

QRectF Stepper::body() const
{
    const QSizeF size(13, 22);
    return QRectF(QPointF((width() - size.width()) / 2, (height() - size.height()) / 2), size);
}

QSize Stepper::sizeHint() const
{
    return QSize(13 + 2 * static_cast<int>(stepperRingMargin), 22 + 2 * static_cast<int>(stepperRingMargin));
}

void Stepper::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (!isEnabled())
        painter.setOpacity(0.45);
    const QPalette &colors = palette();
    const bool dark = isDarkAppearance(colors);
    const QRectF frame = body();
    const qreal radius = 4;

    QColor fill = dark ? QColor(255, 255, 255, 30) : QColor(Qt::white);
    QColor border = colors.color(QPalette::WindowText);
    border.setAlpha(dark ? 50 : 45);
    painter.setPen(QPen(border, 1));
    painter.setBrush(fill);
    // Half a pixel inwards, the one-pixel border lies on whole pixels instead of blurring across
    // two.
    painter.drawRoundedRect(frame.adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);

    const QRectF upper(frame.left(), frame.top(), frame.width(), frame.height() / 2);
    const QRectF lower(frame.left(), frame.center().y(), frame.width(), frame.height() / 2);
    if (m_pressed != 0) {
        QPainterPath clip;
        clip.addRoundedRect(frame.adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
        painter.save();
        // The highlight is a plain rectangle; the clip keeps its corners inside the rounded body.
        // The restore lifts the clip again for the divider, arrows and ring.
        painter.setClipPath(clip);
        QColor pressed = colors.color(QPalette::WindowText);
        pressed.setAlpha(40);
        painter.fillRect(m_pressed > 0 ? upper : lower, pressed);
        painter.restore();
    }
    painter.setPen(QPen(border, 1));
    painter.drawLine(QPointF(frame.left() + 2.5, frame.center().y()), QPointF(frame.right() - 2.5, frame.center().y()));

    // An arrow that can do nothing more is drawn faint.
    auto arrow = [&](const QRectF &half, bool up, bool available) {
        // Each arrow is nudged 0.6 towards the dividing line. As y grows downwards, the tip of the
        // upper arrow lies at the smaller y.
        const QPointF c = half.center() + QPointF(0, up ? 0.6 : -0.6);
        const qreal w = 3.2;
        const qreal h = 2;
        QPainterPath path;
        path.moveTo(c.x() - w, c.y() + (up ? h : -h));
        path.lineTo(c.x(), c.y() + (up ? -h : h));
        path.lineTo(c.x() + w, c.y() + (up ? h : -h));
        QPen pen(semanticColor(available ? SemanticColor::primary : SemanticColor::tertiary, colors), 1.5);
        pen.setCapStyle(Qt::RoundCap);
        pen.setJoinStyle(Qt::RoundJoin);
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(path);
    };
    arrow(upper, true, m_value < m_maximum);
    arrow(lower, false, m_value > m_minimum);

    if (hasFocus()) {
        const QColor ring = focusRingColor(colors);
        painter.setPen(QPen(ring, 2.5));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(frame.adjusted(-1, -1, 1, 1), radius + 1, radius + 1);
    }
}

void Stepper::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    // The direction is set before the step, as a listener may disable the stepper during it and so
    // clear the direction again.
    m_pressed = event->position().y() < body().center().y() ? 1 : -1;
    stepBy(m_pressed);
    m_repeat.start(firstRepeatMs);
    update();
}

void Stepper::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    m_pressed = 0;
    m_repeat.stop();
    update();
}

void Stepper::repeat()
{
    // After such a clearing the press still starts the timer; its first tick then ends here
    // without a step.
    if (m_pressed == 0) {
        m_repeat.stop();
        return;
    }
    m_repeat.setInterval(repeatMs);
    stepBy(m_pressed);
}

void Stepper::keyPressEvent(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Up:
        stepBy(1);
        break;
    case Qt::Key_Down:
        stepBy(-1);
        break;
    default:
        // The base class ignores the key, so that it travels on to the parent.
        QWidget::keyPressEvent(event);
    }
}

void Stepper::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // A disabled widget gets no mouse events, so the release that ends a held press might not
    // arrive. Without this the timer would go on stepping.
    if (event->type() == QEvent::EnabledChange && !isEnabled()) {
        m_pressed = 0;
        m_repeat.stop();
    }
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::EnabledChange)
        update();
}

} // namespace quarnel
