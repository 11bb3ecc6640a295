/*
 * Shows one slice of a breakdown as a clickable row and paints it by hand. setSlice is the way in:
 * it stores the slice, the total and the filter state, then derives the tooltip and the accessible
 * texts from them. The text methods compute their strings from that state on demand, so painting,
 * measuring and accessibility agree. Painting lays out the size and percentage from the trailing
 * edge first and gives the name what is left, eliding it when that is too little.
 */
#include "app/main/EcosystemLegendRow.h"

#include "app/main/InspectorKit.h"
#include "app/model/QtText.h"
#include "app/ui/EcosystemColors.h"
#include "app/ui/PercentText.h"
#include "app/ui/SemanticColor.h"
#include "app/ui/Symbols.h"
#include "app/ui/TextSafety.h"
#include "core/base/ByteFormat.h"

#include <QEvent>
#include <QPainter>

#include <algorithm>

namespace quarnel
{

namespace
{

constexpr int legendVerticalPadding = 5;
constexpr int legendSpacing = 8;
constexpr int swatch = 10;
constexpr double swatchRadius = 2;
constexpr int legendFilterMark = 14;
// A least width: a longer size text widens the column for its own row, which then no longer lines
// up with the others.
constexpr int sizeColumn = 64;

} // namespace

EcosystemLegendRow::EcosystemLegendRow(QWidget *parent)
    : QAbstractButton(parent)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
}

void EcosystemLegendRow::setSlice(const BreakdownSlice<Ecosystem> &slice, std::int64_t total, bool isFiltered)
{
    // Skips the work when nothing changed. m_hasContent is needed because a first call with the
    // default values (node, 0 bytes, total 0, unfiltered) would otherwise count as unchanged and
    // leave the row without tooltip and accessible name.
    if (m_hasContent && slice == m_slice && total == m_total && isFiltered == m_isFiltered)
        return;
    m_hasContent = true;
    m_slice = slice;
    m_total = total;
    m_isFiltered = isFiltered;
    setAccessibleDescription(isFiltered ? QStringLiteral("Filtered") : QString());
    // After the description: an unfiltered row's description is its help.
    setPlainToolTip(this,
        isFiltered ? QStringLiteral("Show all ecosystems")
                   : QStringLiteral("Show only ") + nameText() + QStringLiteral(" projects"));
    // Built after the members are stored, since the three text methods read them.
    setAccessibleName(nameText() + QStringLiteral(", ") + percentageText() + QStringLiteral(", ") + sizeText());
    updateGeometry();
    update();
}

QString EcosystemLegendRow::nameText() const
{
    return qString(displayName(m_slice.key));
}

QString EcosystemLegendRow::percentageText() const
{
    // Keeps a total of 0 out of the division. Otherwise 250 of 1000 bytes passes 0.25 to
    // percentText.
    if (m_total < 1)
        return QStringLiteral("0%");
    return percentText(static_cast<double>(m_slice.bytes) / static_cast<double>(m_total));
}

QString EcosystemLegendRow::sizeText() const
{
    return QString::fromStdString(ByteFormat::string(m_slice.bytes));
}

// The heavier weight changes the text's width, so measuring and painting the name both have to go
// through this font.
QFont EcosystemLegendRow::nameFont() const
{
    QFont font = this->font();
    if (m_isFiltered)
        font.setWeight(QFont::DemiBold);
    return font;
}

// For a 50 px name, a 30 px percentage and a 45 px size: 10 + 8 + 50 + 8 + 30 + 8 + 64 = 178 px,
// as the size takes at least its column. The filter mark adds 14 + 8, giving 200.
QSize EcosystemLegendRow::sizeHint() const
{
    const QFontMetrics metrics(nameFont());
    int width = swatch + legendSpacing + metrics.horizontalAdvance(nameText()) + legendSpacing
        + metrics.horizontalAdvance(percentageText()) + legendSpacing
        + std::max(sizeColumn, metrics.horizontalAdvance(sizeText()));
    if (m_isFiltered)
        width += legendFilterMark + legendSpacing;
    return QSize(width, legendVerticalPadding + metrics.height() + legendVerticalPadding);
}

QSize EcosystemLegendRow::minimumSizeHint() const
{
    // No least width: a narrow column shortens the name instead of forcing the column wider.
    return QSize(0, sizeHint().height());
}

void EcosystemLegendRow::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPalette &colors = palette();
    const QFontMetrics plainMetrics(font());
    const QRectF line(0, legendVerticalPadding, width(), height() - 2 * legendVerticalPadding);
    const double middle = line.center().y();

    painter.setPen(Qt::NoPen);
    painter.setBrush(ecosystemColors()[m_slice.key].resolved(colors));
    painter.drawRoundedRect(QRectF(0, middle - swatch / 2.0, swatch, swatch), swatchRadius, swatchRadius);

    // From the trailing edge: the size in its fixed column, then the percentage.
    const QString size = sizeText();
    const double sizeWidth = std::max(sizeColumn, plainMetrics.horizontalAdvance(size));
    painter.setFont(font());
    painter.setPen(semanticColor(SemanticColor::primary, colors));
    const QRectF sizeRect(line.right() - sizeWidth, line.top(), sizeWidth, line.height());
    painter.drawText(sizeRect, Qt::AlignRight | Qt::AlignVCenter, size);
    const QString percent = percentageText();
    const double percentWidth = plainMetrics.horizontalAdvance(percent);
    painter.setPen(semanticColor(SemanticColor::secondary, colors));
    const QRectF percentRect(sizeRect.left() - legendSpacing - percentWidth, line.top(), percentWidth, line.height());
    painter.drawText(percentRect, Qt::AlignRight | Qt::AlignVCenter, percent);

    const double nameX = swatch + legendSpacing;
    const double markRoom = m_isFiltered ? legendFilterMark + legendSpacing : 0;
    // In a 200 px row with a 64 px size column and a 30 px percentage, the percentage starts at
    // 98, so the name gets 98 - 8 - 18 = 72 px, or 50 beside a filter mark. In a very narrow row
    // the room stops at 0.
    const double nameRoom = std::max(0.0, percentRect.left() - legendSpacing - markRoom - nameX);
    const QFont font = nameFont();
    const QFontMetrics metrics(font);
    const QString name = metrics.elidedText(nameText(), Qt::ElideRight, static_cast<int>(nameRoom));
    painter.setFont(font);
    painter.setPen(semanticColor(SemanticColor::primary, colors));
    painter.drawText(QRectF(nameX, line.top(), nameRoom, line.height()), Qt::AlignLeft | Qt::AlignVCenter, name);
    if (m_isFiltered) {
        // Measured from the elided name, so the mark sits right behind the visible text; the room
        // kept free above holds it clear of the percentage.
        const double markX = nameX + metrics.horizontalAdvance(name) + legendSpacing;
        Symbols::paint(painter,
            QRectF(markX, middle - legendFilterMark / 2.0, legendFilterMark, legendFilterMark),
            QStringLiteral("line.3.horizontal.decrease.circle.fill"),
            accentGraphic(colors, colors.color(QPalette::Window)));
    }

    // Painted last, so that the ring lies over the row's content.
    if (hasFocus())
        InspectorKit::paintFocusRing(painter, QRectF(rect()), colors, 4);
}

void EcosystemLegendRow::changeEvent(QEvent *event)
{
    QAbstractButton::changeEvent(event);
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::FontChange) {
        updateGeometry();
        update();
    }
}

} // namespace quarnel
