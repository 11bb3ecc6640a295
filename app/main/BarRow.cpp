/*
 * Draws a button as a line of text, with an optional symbol, a label, an optional filter mark and
 * a size, above a proportional bar. setContent() stores the values and refreshes accessibility,
 * focus, cursor and geometry; the size hints and the painting then derive everything from the
 * stored content. They share labelFont() and the same spacing constants, so a change to the layout
 * has to be made in both the measuring and the painting code.
 */
#include "app/main/BarRow.h"

#include "app/main/InspectorKit.h"
#include "app/ui/SemanticColor.h"
#include "app/ui/Symbols.h"
#include "app/ui/TextSafety.h"
#include "core/base/ByteFormat.h"

#include <QEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace quarnel
{

namespace
{

constexpr int barVerticalPadding = 3;
constexpr int lineToBar = 4;
constexpr int barHeight = 6;
constexpr int barSpacing = 6;
constexpr int symbolFrame = 16;
constexpr int barFilterMark = 14;
constexpr double barRadius = 3;
constexpr double minimumBar = 3;

} // namespace

BarRow::BarRow(QWidget *parent)
    : QAbstractButton(parent)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // A row takes no focus until setContent() gives it an action.
    setFocusPolicy(Qt::NoFocus);
}

void BarRow::setContent(const Content &content)
{
    if (content == m_content)
        return;
    // Stored before the accessible name is built, because sizeText() reads the stored content.
    m_content = content;
    setAccessibleDescription(content.isFiltered ? QStringLiteral("Filtered") : QString());
    // After the description: an unfiltered row's description is its help.
    setPlainToolTip(this, content.help);
    setAccessibleName(content.label + QStringLiteral(", ") + sizeText());
    setFocusPolicy(content.hasAction ? Qt::StrongFocus : Qt::NoFocus);
    setCursor(content.hasAction ? Qt::PointingHandCursor : Qt::ArrowCursor);
    // The text, the symbol and the filter state all enter the size hint, so the layout has to ask
    // for it again.
    updateGeometry();
    update();
}

QString BarRow::sizeText() const
{
    return QString::fromStdString(ByteFormat::string(m_content.bytes));
}

// Fewer than 1 byte gives no bar; anything more gets at least 3 pixels, so a tiny share stays
// visible. On a track of 200, a fraction of 0.4 gives 80, while 0.005 gives 1 and is raised to 3.
// The fraction should not exceed 1, or the bar runs past the track.
double BarRow::barWidth(std::int64_t bytes, double fraction, double trackWidth)
{
    if (bytes < 1)
        return 0;
    return std::max(trackWidth * fraction, minimumBar);
}

QFont BarRow::labelFont() const
{
    QFont font = this->font();
    if (m_content.isFiltered)
        font.setWeight(QFont::DemiBold);
    return font;
}

QRectF BarRow::trackRect() const
{
    const int lineHeight = QFontMetrics(labelFont()).height();
    return QRectF(0, barVerticalPadding + lineHeight + lineToBar, width(), barHeight);
}

QSize BarRow::sizeHint() const
{
    const QFontMetrics metrics(labelFont());
    // A label 80 wide and a size 40 wide need 80 + 6 + 40 = 126; a symbol adds 22 and the filter
    // mark 20.
    int width = metrics.horizontalAdvance(m_content.label) + barSpacing + metrics.horizontalAdvance(sizeText());
    if (!m_content.symbol.isEmpty())
        width += symbolFrame + barSpacing;
    if (m_content.isFiltered)
        width += barFilterMark + barSpacing;
    return QSize(width, barVerticalPadding + metrics.height() + lineToBar + barHeight + barVerticalPadding);
}

QSize BarRow::minimumSizeHint() const
{
    // No minimum width: in a narrow row paintEvent() elides the label, while the height stays
    // fixed.
    return QSize(0, sizeHint().height());
}

void BarRow::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPalette &colors = palette();
    const QFont font = labelFont();
    const QFontMetrics metrics(font);
    const QRectF line(0, barVerticalPadding, width(), metrics.height());

    // The size first: the label takes what is left.
    const QString size = sizeText();
    const int sizeWidth = metrics.horizontalAdvance(size);
    painter.setFont(this->font());
    painter.setPen(semanticColor(m_content.bytes < 1 ? SemanticColor::secondary : SemanticColor::primary, colors));
    painter.drawText(line, Qt::AlignRight | Qt::AlignVCenter, size);

    double x = 0;
    if (!m_content.symbol.isEmpty()) {
        const QRectF frame(x, line.center().y() - symbolFrame / 2.0, symbolFrame, symbolFrame);
        Symbols::paint(
            painter, frame.adjusted(1, 1, -1, -1), m_content.symbol, semanticColor(SemanticColor::secondary, colors));
        x += symbolFrame + barSpacing;
    }
    const double markRoom = m_content.isFiltered ? barFilterMark + barSpacing : 0;
    // In a row 200 wide with a symbol, a filter mark and a size 50 wide, the label gets 200 - 22 -
    // 50 - 6 - 20 = 102. The floor of 0 covers rows too narrow for the other parts.
    const double labelRoom = std::max(0.0, line.width() - x - sizeWidth - barSpacing - markRoom);
    const QString label = metrics.elidedText(m_content.label, Qt::ElideRight, static_cast<int>(labelRoom));
    painter.setFont(font);
    painter.setPen(semanticColor(SemanticColor::primary, colors));
    painter.drawText(QRectF(x, line.top(), labelRoom, line.height()), Qt::AlignLeft | Qt::AlignVCenter, label);
    if (m_content.isFiltered) {
        // Placed after the elided text, not at the end of the label's room, so the mark stays next
        // to a short label; the room reserved above keeps it clear of the size.
        const double markX = x + metrics.horizontalAdvance(label) + barSpacing;
        Symbols::paint(painter,
            QRectF(markX, line.center().y() - barFilterMark / 2.0, barFilterMark, barFilterMark),
            QStringLiteral("line.3.horizontal.decrease.circle.fill"),
            accentGraphic(colors, colors.color(QPalette::Window)));
    }

    const QRectF track = trackRect();
    QColor trackColor = semanticColor(SemanticColor::quaternaryFill, colors);
    trackColor.setAlphaF(trackColor.alphaF() * 0.5f);
    painter.setPen(Qt::NoPen);
    painter.fillRect(track, trackColor);
    const double bar = barWidth(m_content.bytes, m_content.fraction, track.width());
    if (bar > 0) {
        // Square on the leading edge, rounded on the trailing one.
        const QRectF filled(track.left(), track.top(), bar, track.height());
        // The radius never exceeds the bar's width, so the top edge cannot run back past the left
        // side. A bar of the minimum 3 has no straight top at all, just the rounded end.
        const double r = std::min(barRadius, bar);
        QPainterPath path;
        path.moveTo(filled.topLeft());
        path.lineTo(filled.right() - r, filled.top());
        path.quadTo(filled.topRight(), QPointF(filled.right(), filled.top() + std::min(r, filled.height() / 2)));
        path.lineTo(filled.right(), filled.bottom() - std::min(r, filled.height() / 2));
        path.quadTo(filled.bottomRight(), QPointF(filled.right() - r, filled.bottom()));
        path.lineTo(filled.bottomLeft());
        path.closeSubpath();
        // The accent's bar keeps the contrast of graphics on the window; an ecosystem's keeps its own colour, which
        // its legend and badges show too.
        const QColor fill = m_content.color == DynamicColor(SemanticColor::accent)
            ? accentGraphic(colors, colors.color(QPalette::Window))
            : m_content.color.resolved(colors);
        painter.fillPath(path, fill);
    }

    if (hasFocus())
        InspectorKit::paintFocusRing(painter, QRectF(rect()), colors, 4);
}

void BarRow::changeEvent(QEvent *event)
{
    QAbstractButton::changeEvent(event);
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::FontChange) {
        // A new font changes the line height, and with it the row's height and the position of the
        // track.
        updateGeometry();
        update();
    }
}

} // namespace quarnel
