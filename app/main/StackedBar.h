// Byte counts by ecosystem drawn as one bar of coloured segments.
#pragma once

#include "app/model/Breakdown.h"
#include "core/rules/Ecosystem.h"

#include <QString>
#include <QVariantAnimation>
#include <QWidget>

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace quarnel
{

/// Byte counts keyed by ecosystem drawn as one bar of coloured segments, side by side and 2 px apart, each as wide
/// as its share and never thinner than a minimum width (unless the bar is too narrow to give every segment that
/// width). It takes the full width it is given and a fixed height. Hovering a segment dims the others and shows the
/// segment's tooltip; over the gaps and empty space the surrounding widget's tooltip shows. It reads nothing from
/// the model: callers set the slices whenever theirs change.
class EcosystemStackedBar : public QWidget
{
    Q_OBJECT

public:
    struct Segment {
        Ecosystem ecosystem;
        std::int64_t bytes = 0;

        bool operator==(const Segment &) const = default;
    };

    /// The left-to-right order of the segments, whatever the order of the slices.
    static constexpr std::array<Ecosystem, 11> stackingOrder = {
        Ecosystem::rust,
        Ecosystem::python,
        Ecosystem::node,
        Ecosystem::apple,
        Ecosystem::dart,
        Ecosystem::dotnet,
        Ecosystem::cpp,
        Ecosystem::ruby,
        Ecosystem::jvm,
        Ecosystem::php,
        Ecosystem::unity,
    };

    /// The gap between neighbouring segments, in pixels.
    static constexpr double gap = 2;

    EcosystemStackedBar(double height, const QString &accessibilityLabel, QWidget *parent = nullptr);

    /// Order and duplicates do not matter: see `segments`.
    void setSlices(const std::vector<BreakdownSlice<Ecosystem>> &slices);

    const std::vector<Segment> &shownSegments() const { return m_segments; }

    /// For each ecosystem in stacking order, the first slice of it with more than 0 bytes.
    static std::vector<Segment> segments(const std::vector<BreakdownSlice<Ecosystem>> &slices);

    /// min(height / 3, 3).
    static double cornerRadius(double height);

    /// max(2·r + 2, 0.6·height): 8.4 for a height of 14.
    static double minimumSegmentWidth(double height);

    /// One width per byte count, in order, adding up to `width`: proportional shares, where a segment whose share
    /// would be narrower than `minimumWidth` gets exactly that and the others share the rest, repeated until no
    /// further segment falls below it. Equal shares when `width` cannot hold every segment at the minimum; all 0
    /// when `width` is not positive.
    static std::vector<double> segmentWidths(const std::vector<std::int64_t> &bytes, double width, double minimumWidth);

    /// The segments' rectangles in this widget at its current width, in segment order.
    std::vector<QRectF> segmentRects() const;

    /// "Node: 1.2 GB (64%)".
    QString segmentToolTip(const Segment &segment) const;

    /// The segments as "Node 1.2 GB, Rust 300 MB", the bar's value for assistive tools (its accessible
    /// description); empty without segments.
    QString accessibilityValue() const;

    /// The segment under the pointer; absent when none is.
    std::optional<Ecosystem> hovered() const { return m_hovered; }

    /// The opacity segment `ecosystem` is drawn with now (1, or 0.35 while another one is hovered).
    double opacity(Ecosystem ecosystem) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    /// The index of the segment whose rectangle holds `point`; absent over gaps and empty space.
    std::optional<std::size_t> segmentAt(const QPointF &point) const;
    void setHovered(std::optional<Ecosystem> ecosystem);
    std::int64_t total() const;

    double m_height;
    std::vector<Segment> m_segments;
    std::optional<Ecosystem> m_hovered;
    /// The dimming fades: the opacities when the hover last changed, and the animation's progress towards the new
    /// targets.
    std::array<double, allEcosystems.size()> m_fadeFrom{};
    QVariantAnimation m_fade;
};

} // namespace quarnel
