/*
 * Draws a switch and keeps three states on top of a two-state button: the button's checked flag
 * plus `m_mixed`, which wins when set. Changes from clicks, `setChecked` and `setCheckState` come
 * together in `reportState`, which compares the combined state with the last one reported, so a
 * repeat stays silent. The track size drives both the size hint and the painting.
 */
#include "app/ui/ToggleSwitch.h"

#include "app/ui/KitAccessibility.h"
#include "app/ui/SemanticColor.h"

#include <QAccessible>
#include <QPainter>
#include <QPainterPath>

namespace quarnel
{

namespace
{

// Room around the track for the keyboard focus ring.
constexpr qreal switchRingMargin = 3;

} // namespace

ToggleSwitch::ToggleSwitch(QWidget *parent)
    : QAbstractButton(parent)
{
    installKitAccessibility();
    setCheckable(true);
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    connect(this, &QAbstractButton::toggled, this, &ToggleSwitch::reportState);
}

void ToggleSwitch::setControlSize(ControlSize size)
{
    m_size = size;
    updateGeometry();
    update();
}

Qt::CheckState ToggleSwitch::checkState() const
{
    if (m_mixed)
        return Qt::PartiallyChecked;
    return isChecked() ? Qt::Checked : Qt::Unchecked;
}

void ToggleSwitch::setCheckState(Qt::CheckState state)
{
    // One report for the whole change, not one for each half of it.
    m_settingState = true;
    // The order matters: setChecked calls `checkStateSet`, which clears the mixed flag, so the
    // flag has to be set afterwards. A mixed switch is thus stored as unchecked.
    setChecked(state == Qt::Checked);
    setMixed(state == Qt::PartiallyChecked);
    m_settingState = false;
    reportState();
}

void ToggleSwitch::reportState()
{
    if (m_settingState || checkState() == m_reported)
        return;
    // Stored before the signal, so a slot that changes the state again compares with the right
    // value.
    m_reported = checkState();
    emit checkStateChanged(m_reported);
}

void ToggleSwitch::setMixed(bool mixed)
{
    if (mixed == m_mixed)
        return;
    m_mixed = mixed;
    update();
    QAccessible::State changed;
    // The event names the state bits that changed, not their new values.
    changed.checkStateMixed = true;
    QAccessibleStateChangeEvent event(this, changed);
    QAccessible::updateAccessibility(&event);
    reportState();
}

void ToggleSwitch::nextCheckState()
{
    if (m_mixed) {
        // Cleared directly, because `setMixed(false)` would report unchecked first.
        // setChecked(true) is a real change here, as mixed is stored unchecked, and its `toggled`
        // brings the one report.
        m_mixed = false;
        setChecked(true);
        return;
    }
    QAbstractButton::nextCheckState();
}

void ToggleSwitch::checkStateSet()
{
    QAbstractButton::checkStateSet();
    // Setting the button to either value ends the mixed state, even if the checked flag stays as
    // it was.
    setMixed(false);
}

bool ToggleSwitch::hitButton(const QPoint &position) const
{
    return rect().contains(position);
}

QSizeF ToggleSwitch::trackSize() const
{
    switch (m_size) {
    case ControlSize::regular:
        return {38, 22};
    case ControlSize::small:
        return {30, 18};
    case ControlSize::mini:
        return {26, 15};
    }
    return {38, 22};
}

QSize ToggleSwitch::sizeHint() const
{
    const QSizeF track = trackSize();
    return QSize(qCeil(track.width() + 2 * switchRingMargin), qCeil(track.height() + 2 * switchRingMargin));
}

void ToggleSwitch::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (!isEnabled())
        painter.setOpacity(0.5);

    const QPalette &colors = palette();
    const bool dark = isDarkAppearance(colors);
    const QSizeF size = trackSize();
    const QRectF track(QPointF((width() - size.width()) / 2, (height() - size.height()) / 2), size);
    const qreal radius = track.height() / 2;

    QColor fill;
    const Qt::CheckState state = checkState();
    // An "on" track tells the state by its colour: it keeps the contrast of graphics on the window.
    const QColor accent = accentGraphic(colors, colors.color(QPalette::Window));
    // Factors below 100 make lighter() darken, so mixed is a darker accent on a dark window and a
    // paler one on a light window.
    if (state == Qt::Checked)
        fill = accent;
    else if (state == Qt::PartiallyChecked)
        fill = accent.lighter(dark ? 70 : 150);
    else {
        fill = colors.color(QPalette::WindowText);
        fill.setAlpha(dark ? 72 : 41);
    }
    if (isDown())
        fill = fill.darker(115);
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawRoundedRect(track, radius, radius);

    // Regular gives 22 / 14, about 1.57, and a knob of about 18.9; small and mini fall to the
    // floor of 1.5, with knobs of 15 and 12.
    const qreal inset = std::max(1.5, size.height() / 14);
    const qreal knob = track.height() - 2 * inset;
    qreal knobLeft = track.left() + inset;
    if (state == Qt::Checked)
        knobLeft = track.right() - inset - knob;
    else if (state == Qt::PartiallyChecked)
        knobLeft = track.center().x() - knob / 2;
    const QRectF knobRect(knobLeft, track.top() + inset, knob, knob);
    painter.setBrush(QColor(0, 0, 0, dark ? 70 : 40));
    painter.drawEllipse(knobRect.translated(0, 0.6).adjusted(-0.4, -0.4, 0.4, 0.4));
    painter.setBrush(dark && state == Qt::Unchecked ? QColor(0xE6, 0xE6, 0xE6) : QColor(Qt::white));
    // A hairline keeps the white knob apart from a light window.
    painter.setPen(dark ? Qt::NoPen : QPen(QColor(0, 0, 0, 30), 0.8));
    painter.drawEllipse(knobRect);

    if (hasFocus()) {
        const QColor ring = focusRingColor(colors);
        QPen pen(ring, 2);
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        // 1.5 outwards plus half of the 2 wide pen reaches 2.5, inside the ring margin of 3.
        const QRectF outline = track.adjusted(-1.5, -1.5, 1.5, 1.5);
        painter.drawRoundedRect(outline, radius + 1.5, radius + 1.5);
    }
}

} // namespace quarnel
