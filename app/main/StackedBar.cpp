/*
 * Draws byte counts as a row of coloured segments and reacts to the pointer. Slices pass through
 * segments, which filters and orders them, into m_segments; segmentRects turns those into
 * rectangles at the current width, and both painting and hit testing start from these rectangles,
 * so what the pointer meets matches what is drawn. Hover is a second piece of state: mouse moves
 * and leaving go through setHovered, which records the opacities of the moment in m_fadeFrom and
 * starts a short animation, and paintEvent asks opacity for the blended value.
 */
#include "app/main/StackedBar.h"

#include "app/main/InspectorKit.h"
#include "app/model/QtText.h"
#include "app/ui/EcosystemColors.h"
#include "app/ui/PercentText.h"
#include "app/ui/ReduceMotion.h"
#include "app/ui/TextSafety.h"

#include <QEasingCurve>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolTip>

#include <algorithm>
#include <cmath>

namespace quarnel
{

namespace
{

constexpr double dimmedOpacity = 0.35;

std::size_t indexOf(Ecosystem ecosystem)
{
    return static_cast<std::size_t>(ecosystem);
}

} // namespace

EcosystemStackedBar::EcosystemStackedBar(double height, const QString &accessibilityLabel, QWidget *parent)
    : QWidget(parent)
    , m_height(height)
{
    setAccessibleName(accessibilityLabel);
    // Without tracking, Qt sends move events just while a button is held, and hovering would go
    // unnoticed.
    setMouseTracking(true);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFixedHeight(static_cast<int>(std::ceil(height)));
    m_fadeFrom.fill(1);
    m_fade.setStartValue(0.0);
    m_fade.setEndValue(1.0);
    m_fade.setDuration(120);
    m_fade.setEasingCurve(QEasingCurve::OutCubic);
    connect(&m_fade, &QVariantAnimation::valueChanged, this, qOverload<>(&QWidget::update));
}

// Compares the filtered and ordered segments, so slices that differ in order or in empty entries
// cause no repaint. A hovered ecosystem keeps its highlight if it is still shown; otherwise the
// hover is cleared, or the remaining segments would stay dimmed.
void EcosystemStackedBar::setSlices(const std::vector<BreakdownSlice<Ecosystem>> &slices)
{
    std::vector<Segment> segments = EcosystemStackedBar::segments(slices);
    if (segments == m_segments)
        return;
    m_segments = std::move(segments);
    const bool hoveredStays = m_hovered && std::ranges::any_of(m_segments, [this](const Segment &segment) {
        return segment.ecosystem == *m_hovered;
    });
    if (!hoveredStays)
        setHovered(std::nullopt);
    setAccessibleDescription(accessibilityValue());
    update();
}

std::vector<EcosystemStackedBar::Segment> EcosystemStackedBar::segments(
    const std::vector<BreakdownSlice<Ecosystem>> &slices)
{
    std::vector<Segment> segments;
    for (Ecosystem ecosystem : stackingOrder) {
        const auto slice = std::ranges::find_if(slices, [ecosystem](const BreakdownSlice<Ecosystem> &candidate) {
            return candidate.key == ecosystem && candidate.bytes > 0;
        });
        if (slice != slices.end())
            segments.push_back(Segment{ecosystem, slice->bytes});
    }
    return segments;
}

double EcosystemStackedBar::cornerRadius(double height)
{
    return std::min(height / 3, 3.0);
}

double EcosystemStackedBar::minimumSegmentWidth(double height)
{
    return std::max(2 * cornerRadius(height) + 2, 0.6 * height);
}

// Works in rounds: segments whose share falls below the minimum are fixed at it, which leaves less
// for the others and can push a further one below. With bytes 890, 101 and 9, a width of 100 and a
// minimum of 10, the first round gives 89, 10.1 and 0.9 and fixes the third; of the 90 left the
// second would get 9.2 and is fixed too; the first takes the last 80. A round that fixes nothing
// ends the loop, so it runs at most n + 1 times.
std::vector<double> EcosystemStackedBar::segmentWidths(
    const std::vector<std::int64_t> &bytes, double width, double minimumWidth)
{
    const std::size_t n = bytes.size();
    if (n == 0)
        return {};
    // Written as a negation so that NaN ends here too.
    if (!(width > 0))
        return std::vector<double>(n, 0);
    if (width <= minimumWidth * static_cast<double>(n))
        return std::vector<double>(n, width / static_cast<double>(n));

    std::vector<bool> fixed(n, false);
    std::size_t fixedCount = 0;
    double rest = width;
    double sum = 1;
    for (;;) {
        rest = width - minimumWidth * static_cast<double>(fixedCount);
        sum = 0;
        for (std::size_t i = 0; i < n; ++i) {
            if (!fixed[i])
                sum += static_cast<double>(bytes[i]);
        }
        if (sum <= 1)
            sum = 1;
        std::vector<std::size_t> narrow;
        for (std::size_t i = 0; i < n; ++i) {
            if (!fixed[i] && rest * (static_cast<double>(bytes[i]) / sum) < minimumWidth)
                narrow.push_back(i);
        }
        if (narrow.empty())
            break;
        for (std::size_t i : narrow)
            fixed[i] = true;
        fixedCount += narrow.size();
    }

    std::vector<double> widths(n);
    for (std::size_t i = 0; i < n; ++i)
        widths[i] = fixed[i] ? minimumWidth : rest * (static_cast<double>(bytes[i]) / sum);
    return widths;
}

std::vector<QRectF> EcosystemStackedBar::segmentRects() const
{
    const std::size_t n = m_segments.size();
    double available = width();
    // The gaps come off before the shares are computed: three segments in 104 px divide 100 px.
    if (n >= 1)
        available -= gap * static_cast<double>(n - 1);
    available = std::max(available, 0.0);
    std::vector<std::int64_t> bytes;
    bytes.reserve(n);
    for (const Segment &segment : m_segments)
        bytes.push_back(segment.bytes);
    const std::vector<double> widths = segmentWidths(bytes, available, minimumSegmentWidth(m_height));

    std::vector<QRectF> rects;
    rects.reserve(n);
    const double top = (height() - m_height) / 2;
    double x = 0;
    for (double segmentWidth : widths) {
        rects.emplace_back(x, top, segmentWidth, m_height);
        x += segmentWidth + gap;
    }
    return rects;
}

std::int64_t EcosystemStackedBar::total() const
{
    std::int64_t sum = 0;
    for (const Segment &segment : m_segments)
        sum += segment.bytes;
    return sum;
}

QString EcosystemStackedBar::segmentToolTip(const Segment &segment) const
{
    const std::int64_t sum = total();
    const QString percent =
        sum >= 1 ? percentText(static_cast<double>(segment.bytes) / static_cast<double>(sum)) : QStringLiteral("0%");
    return qString(displayName(segment.ecosystem)) + QStringLiteral(": ") + InspectorKit::bytesText(segment.bytes)
        + QStringLiteral(" (") + percent + QLatin1Char(')');
}

QString EcosystemStackedBar::accessibilityValue() const
{
    QStringList parts;
    for (const Segment &segment : m_segments)
        parts << qString(displayName(segment.ecosystem)) + QLatin1Char(' ') + InspectorKit::bytesText(segment.bytes);
    return parts.join(QStringLiteral(", "));
}

// While a fade runs, blends from the recorded start to the target: from 1 to 0.35 at a progress of
// 0.5 gives 0.675. With no fade running the target applies at once.
double EcosystemStackedBar::opacity(Ecosystem ecosystem) const
{
    const double target = !m_hovered || *m_hovered == ecosystem ? 1.0 : dimmedOpacity;
    if (m_fade.state() != QAbstractAnimation::Running)
        return target;
    const double progress = m_fade.currentValue().toDouble();
    const double from = m_fadeFrom[indexOf(ecosystem)];
    return from + (target - from) * progress;
}

void EcosystemStackedBar::setHovered(std::optional<Ecosystem> ecosystem)
{
    if (ecosystem == m_hovered)
        return;
    // Must come before m_hovered and m_fade change, because opacity reads both; a fade cut short
    // at 0.675 then continues from there instead of jumping.
    for (Ecosystem each : allEcosystems)
        m_fadeFrom[indexOf(each)] = opacity(each);
    m_hovered = ecosystem;
    // Starting a running animation does nothing, so it is stopped first; with reduced motion or
    // while hidden it stays stopped, and the update below shows the targets directly.
    m_fade.stop();
    if (!ReduceMotion::isOn() && isVisible())
        m_fade.start();
    update();
}

std::optional<std::size_t> EcosystemStackedBar::segmentAt(const QPointF &point) const
{
    const std::vector<QRectF> rects = segmentRects();
    for (std::size_t i = 0; i < rects.size(); ++i) {
        if (rects[i].width() > 0 && rects[i].contains(point))
            return i;
    }
    return std::nullopt;
}

bool EcosystemStackedBar::event(QEvent *event)
{
    if (event->type() == QEvent::ToolTip) {
        auto *help = static_cast<QHelpEvent *>(event);
        if (const std::optional<std::size_t> index = segmentAt(help->pos())) {
            // Qt hides the tip once the pointer leaves this area, so moving onto a neighbour does
            // not keep the old text.
            const QRect area = segmentRects()[*index].toAlignedRect();
            QToolTip::showText(help->globalPos(), plainToolTip(segmentToolTip(m_segments[*index])), this, area);
            return true;
        }
        // Over a gap the surrounding widget's tooltip shows: an ignored tooltip event goes on to the parent.
        QToolTip::hideText();
        event->ignore();
        return false;
    }
    return QWidget::event(event);
}

void EcosystemStackedBar::mouseMoveEvent(QMouseEvent *event)
{
    // Leaving a segment clears the hover only when it was that segment, so a move straight onto the neighbour keeps
    // the neighbour highlighted; a gap counts as leaving.
    const std::optional<std::size_t> index = segmentAt(event->position());
    setHovered(index ? std::optional<Ecosystem>(m_segments[*index].ecosystem) : std::nullopt);
    QWidget::mouseMoveEvent(event);
}

void EcosystemStackedBar::leaveEvent(QEvent *event)
{
    setHovered(std::nullopt);
    QWidget::leaveEvent(event);
}

void EcosystemStackedBar::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    const double radius = cornerRadius(m_height);
    const std::vector<QRectF> rects = segmentRects();
    for (std::size_t i = 0; i < rects.size(); ++i) {
        if (rects[i].width() <= 0)
            continue;
        const Ecosystem ecosystem = m_segments[i].ecosystem;
        QColor color = ecosystemColors()[ecosystem].resolved(palette());
        color.setAlphaF(color.alphaF() * opacity(ecosystem));
        painter.setBrush(color);
        // Half the width is the limit, which matters in a bar too narrow for the minimum widths: a
        // segment 3 px wide gets a radius of at most 1.5.
        const double r = std::min(radius, rects[i].width() / 2);
        painter.drawRoundedRect(rects[i], r, r);
    }
}

QSize EcosystemStackedBar::sizeHint() const
{
    return QSize(120, static_cast<int>(std::ceil(m_height)));
}

// A width of 0 lets layouts squeeze the bar below its hint; segmentWidths falls back to equal
// shares once the minimum widths no longer fit.
QSize EcosystemStackedBar::minimumSizeHint() const
{
    return QSize(0, static_cast<int>(std::ceil(m_height)));
}

} // namespace quarnel
