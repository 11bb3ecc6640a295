/*
 * Draws a row of joined buttons and keeps one choice among them. A click, an arrow key and a call
 * from code all go through choose, which is the one place that changes m_current and brings each
 * button's checked state and focus policy into line with it. Qt paints the control before its
 * children, so the track and dividers lie beneath the titles and the raised plate. The buttons are
 * children of the control, which both owns them and makes them one exclusive group.
 */
#include "app/ui/SegmentedControl.h"

#include "app/ui/SemanticColor.h"

#include <QAbstractButton>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>

namespace quarnel
{

namespace
{

constexpr int horizontalPadding = 12;
constexpr int segmentHeight = 24;
constexpr qreal outerRadius = 6;
constexpr qreal inset = 2;

} // namespace

/// One segment: paints its title over the control's track, and the raised plate when it is the chosen one. The
/// title is painted as it is and is the accessible name; it is never a mnemonic.
class SegmentedControl::Segment : public QAbstractButton
{
public:
    Segment(SegmentedControl *control, const QString &title)
        : QAbstractButton(control)
        , m_control(control)
        , m_title(title)
    {
        setAccessibleName(title);
        setCheckable(true);
        setAutoExclusive(true);
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    }

    QSize sizeHint() const override
    {
        return QSize(fontMetrics().horizontalAdvance(m_title) + 2 * horizontalPadding, segmentHeight);
    }

    // Same as the preferred size, so that a layout doesn't squeeze a segment until its title is
    // cut.
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void keyPressEvent(QKeyEvent *event) override
    {
        // In a right-to-left layout segment 0 is at the right, so Left moves to a higher index.
        const bool rightToLeft = layoutDirection() == Qt::RightToLeft;
        switch (event->key()) {
        case Qt::Key_Left:
            m_control->step(rightToLeft ? 1 : -1);
            return;
        case Qt::Key_Right:
            m_control->step(rightToLeft ? -1 : 1);
            return;
        case Qt::Key_Up:
        case Qt::Key_Down:
            // The base class would move within the exclusive group on these keys; ignoring them
            // passes them to the parent instead.
            event->ignore();
            return;
        default:
            QAbstractButton::keyPressEvent(event);
        }
    }

    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QPalette &colors = palette();
        const bool dark = isDarkAppearance(colors);
        // The plate's corner radius is 6 - 2 = 4, the outer radius less the inset, so its curve
        // runs parallel to the track's.
        const QRectF plate = QRectF(rect()).adjusted(inset, inset, -inset, -inset);
        if (isChecked()) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(QColor(0, 0, 0, dark ? 60 : 28));
            // A shadow half a pixel lower goes first; the plate then covers all of it but the
            // bottom edge.
            painter.drawRoundedRect(plate.translated(0, 0.5), outerRadius - inset, outerRadius - inset);
            painter.setBrush(dark ? QColor(0x63, 0x63, 0x66) : QColor(Qt::white));
            painter.drawRoundedRect(plate, outerRadius - inset, outerRadius - inset);
        } else if (isDown()) {
            QColor pressed = colors.color(QPalette::WindowText);
            pressed.setAlpha(30);
            painter.setPen(Qt::NoPen);
            painter.setBrush(pressed);
            painter.drawRoundedRect(plate, outerRadius - inset, outerRadius - inset);
        }
        if (hasFocus()) {
            const QColor ring = focusRingColor(colors);
            painter.setPen(QPen(ring, 2));
            painter.setBrush(Qt::NoBrush);
            // The path lies 1.5 from the segment's edge and the pen is 2 wide, so the ring spans
            // 0.5 to 2.5 and isn't clipped.
            painter.drawRoundedRect(plate.adjusted(-0.5, -0.5, 0.5, 0.5), outerRadius - 1, outerRadius - 1);
        }
        painter.setPen(colors.color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::WindowText));
        painter.drawText(rect(), Qt::AlignCenter | Qt::TextSingleLine, m_title);
    }

private:
    SegmentedControl *m_control;
    // Kept here rather than passed to setText, which would turn an "&" in the title into a
    // shortcut.
    QString m_title;
};

SegmentedControl::SegmentedControl(const QStringList &titles, QWidget *parent)
    : QWidget(parent)
    , m_layout(new QHBoxLayout(this))
{
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    for (int i = 0; i < titles.size(); ++i) {
        auto *segment = new Segment(this, titles[i]);
        segment->setObjectName(QStringLiteral("segment%1").arg(i));
        connect(segment, &QAbstractButton::clicked, this, [this, i] {
            choose(i, true);
        });
        m_segments.append(segment);
        m_layout->addWidget(segment);
    }
    // m_current is already -1, so no signal goes out; the call makes the first segment the Tab
    // stop.
    choose(-1, false);
}

QAbstractButton *SegmentedControl::segment(int index) const
{
    return index >= 0 && index < m_segments.size() ? m_segments[index] : nullptr;
}

void SegmentedControl::setCurrentIndex(int index)
{
    choose(index, false);
}

void SegmentedControl::step(int delta)
{
    if (m_segments.isEmpty())
        return;
    // With none chosen, the step starts just outside the row: of 3 segments, a delta of 1 gives -1
    // + 1 = 0 and a delta of -1 gives 3 - 1 = 2.
    const int from = m_current < 0 ? (delta > 0 ? -1 : count()) : m_current;
    const int to = std::clamp(from + delta, 0, count() - 1);
    // At an end the clamp gives the current index back, so nothing is emitted and only the focus
    // is set.
    if (to != m_current)
        choose(to, true);
    m_segments[to]->setFocus(Qt::TabFocusReason);
}

void SegmentedControl::choose(int index, bool byUser)
{
    // An index outside the row, such as count(), clears the choice instead of being clamped to an
    // end.
    if (index < -1 || index >= count())
        index = -1;
    const bool changed = index != m_current;
    m_current = index;
    for (int i = 0; i < count(); ++i) {
        QAbstractButton *segment = m_segments[i];
        // Auto-exclusive buttons refuse to uncheck the last checked one; turning exclusivity off lets "none" show.
        segment->setAutoExclusive(false);
        segment->setChecked(i == index);
        segment->setAutoExclusive(true);
        // Tab lands on the chosen segment (the first while none is); the arrows reach the others.
        const bool tabStop = index < 0 ? i == 0 : i == index;
        segment->setFocusPolicy(tabStop ? Qt::StrongFocus : Qt::ClickFocus);
    }
    update();
    // The signals follow the loop, so receivers find the buttons already updated. Clicking the
    // chosen segment again emits activated alone.
    if (changed)
        emit currentChanged(m_current);
    if (byUser)
        emit activated(m_current);
}

QSize SegmentedControl::sizeHint() const
{
    int width = 0;
    for (const QAbstractButton *segment : m_segments)
        width += segment->sizeHint().width();
    return QSize(width, segmentHeight);
}

void SegmentedControl::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPalette &colors = palette();
    QColor track = colors.color(QPalette::WindowText);
    track.setAlpha(isDarkAppearance(colors) ? 40 : 22);
    painter.setPen(Qt::NoPen);
    painter.setBrush(track);
    painter.drawRoundedRect(QRectF(rect()), outerRadius, outerRadius);
    // Hairlines between neighbours that are both unchosen.
    QColor divider = colors.color(QPalette::WindowText);
    divider.setAlpha(50);
    painter.setPen(QPen(divider, 1));
    for (int i = 1; i < count(); ++i) {
        // Of 4 segments with segment 1 chosen, i = 1 and i = 2 are skipped and one line is drawn,
        // for i = 3.
        if (i == m_current || i - 1 == m_current)
            continue;
        const qreal x = m_segments[i]->geometry().left();
        painter.drawLine(QPointF(x, 6), QPointF(x, segmentHeight - 6));
    }
}

void SegmentedControl::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // Segment widths come from the font metrics, so the layouts have to ask for the size hints
    // again.
    if (event->type() == QEvent::FontChange) {
        for (QAbstractButton *segment : m_segments)
            segment->updateGeometry();
        updateGeometry();
    }
}

} // namespace quarnel
