/*
 * Shows a project's ecosystems as coloured capsules, squeezed to fit the width at hand. A project
 * is turned into items, their possible pieces are measured into one list of widths, and the
 * arrangement step picks badges with an optional "+N" chip, a row of dots, or the chip alone.
 * Painting and tooltip lookup place their pieces through the same helper, so what is hovered
 * matches what is drawn. The drawing and measuring functions are static and need no widget; the
 * widget holds the items and supplies its rectangle and palette.
 */
#include "app/ui/EcosystemBadges.h"

#include "app/model/QtText.h"
#include "app/ui/AppFont.h"
#include "app/ui/Contrast.h"
#include "app/ui/EcosystemColors.h"
#include "app/ui/EcosystemText.h"
#include "app/ui/PercentText.h"
#include "app/ui/SemanticColor.h"
#include "app/ui/TextSafety.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QHelpEvent>
#include <QPainter>
#include <QPainterPath>
#include <QStringList>
#include <QToolTip>

#include <algorithm>
#include <cmath>
#include <map>

namespace quarnel
{

namespace
{

constexpr qreal capsulePaddingX = 6;
constexpr qreal capsulePaddingY = 2;
constexpr qreal badgeDot = 6;
constexpr qreal badgeDotGap = 4;
constexpr qreal rowDot = 8;
constexpr qreal rowDotGap = 3;
constexpr qreal rowPaddingY = 2;
// Forgives a fraction of a pixel when an arrangement is tested against the available width.
constexpr qreal slack = 0.5;

QString chipText(std::size_t hidden)
{
    return QStringLiteral("+") + QString::number(hidden);
}

qreal textHeight(const QFont &font)
{
    return QFontMetricsF(font).height();
}

qreal capsuleHeight(const QFont &font)
{
    return std::max(textHeight(font), badgeDot) + 2 * capsulePaddingY;
}

qreal dotRowWidth(std::size_t count)
{
    if (count == 0)
        return 0;
    return static_cast<qreal>(count) * rowDot + static_cast<qreal>(count - 1) * rowDotGap;
}

// One placed piece. `index` is a position in the list from pieceWidths: with n items, 0 to n-1 are
// the badges, n to 2n-1 the chips "+1" to "+n", and 2n the row of dots.
struct Piece {
    QRectF rect;
    int index;
};

// The visible pieces of the arrangement within `bounds`, left to right.
std::vector<Piece> visiblePieces(const QRectF &bounds, const EcosystemBadges::Items &items, const QFont &font)
{
    const std::vector<qreal> widths = EcosystemBadges::pieceWidths(items.items, font);
    const auto arrangement = EcosystemBadges::arrange(widths, items.maxShown, EcosystemBadges::spacing, bounds.width());
    const int n = static_cast<int>(items.items.size());
    std::vector<int> indices;
    switch (arrangement.kind) {
    case EcosystemBadges::Arrangement::Kind::nothing:
        break;
    case EcosystemBadges::Arrangement::Kind::badges:
        for (int i = 0; i < arrangement.shown; ++i)
            indices.push_back(i);
        // The chip for h hidden items is at n + h - 1, and h is n - shown: with 3 items and 2
        // shown, index 3, which is "+1".
        if (arrangement.shown < n)
            indices.push_back(2 * n - arrangement.shown - 1);
        break;
    case EcosystemBadges::Arrangement::Kind::dots:
        indices.push_back(2 * n);
        break;
    case EcosystemBadges::Arrangement::Kind::chipOnly:
        // All n items are hidden, so this is the last chip, "+n".
        indices.push_back(2 * n - 1);
        break;
    }
    std::vector<Piece> pieces;
    qreal x = bounds.left();
    const qreal capsule = capsuleHeight(font);
    for (int index : indices) {
        const qreal width = widths[static_cast<std::size_t>(index)];
        const qreal height = index == 2 * n ? rowDot + 2 * rowPaddingY : capsule;
        // Pieces are centred vertically but not cut to `bounds`, so a lone chip runs past the
        // right edge of a rectangle narrower than itself.
        pieces.push_back(Piece{QRectF(x, bounds.center().y() - height / 2, width, height), index});
        x += width + EcosystemBadges::spacing;
    }
    return pieces;
}

void fillCapsule(QPainter &painter, const QRectF &rect, const QColor &color)
{
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    const qreal radius = rect.height() / 2;
    painter.drawRoundedRect(rect, radius, radius);
}

QString joinedHelp(const std::vector<EcosystemBadges::Item> &items, std::size_t from)
{
    QStringList help;
    for (std::size_t i = from; i < items.size(); ++i)
        help.append(items[i].help);
    return help.join(QStringLiteral(", "));
}

} // namespace

EcosystemBadges::Items EcosystemBadges::itemsFor(const Project &project, double minorFraction)
{
    const std::vector<Ecosystem> significant = project.significantEcosystems(minorFraction);
    const std::vector<Ecosystem> minor = project.minorEcosystems(minorFraction);
    std::map<Ecosystem, double> shares;
    if (const auto projectShares = project.ecosystemShares()) {
        for (const auto &[ecosystem, share] : *projectShares)
            shares[ecosystem] = share;
    }

    const auto ecosystemItem = [&](Ecosystem ecosystem) {
        const bool flutter = ecosystem == Ecosystem::dart && project.usesFlutter;
        Item item{flutter ? QStringLiteral("Flutter") : shortName(ecosystem),
            flutter ? QStringLiteral("Flutter") : qString(displayName(ecosystem)),
            ecosystemColors()[ecosystem],
            false};
        // The shares may be lacking for the whole project or for one ecosystem; the help is then
        // the name alone.
        if (const auto share = shares.find(ecosystem); share != shares.end())
            item.help += QStringLiteral(", ") + percentText(share->second) + QStringLiteral(" of source code");
        return item;
    };

    Items result;
    for (Ecosystem ecosystem : significant)
        result.items.push_back(ecosystemItem(ecosystem));
    if (significant.empty() && minor.empty() && !project.unsupportedStacks.empty()) {
        QStringList names;
        for (UnsupportedStack stack : project.unsupportedStacks) // a std::set: declaration order
            names.append(qString(displayName(stack)));
        result.items.push_back(Item{QStringLiteral("Unsupported"),
            names.join(QStringLiteral(", ")) + QStringLiteral(" — Quarnel has no cleanup rules for this yet."),
            SemanticColor::grey,
            true});
    }
    // Taken before the minor ecosystems are appended, so that those go behind the chip: 2
    // significant and 3 minor ones give 2 badges and "+3". With minor ones alone this is 0, which
    // arrange raises to 1.
    result.maxShown = static_cast<int>(result.items.size());
    for (Ecosystem ecosystem : minor)
        result.items.push_back(ecosystemItem(ecosystem));
    return result;
}

QFont EcosystemBadges::font()
{
    // This hides QWidget::font(), so inside the class a font set on the widget has no effect.
    // Measuring and painting must both use this one, or labels would not fit their capsules.
    QFont font = AppFont::caption();
    font.setWeight(QFont::DemiBold);
    return font;
}

std::vector<qreal> EcosystemBadges::pieceWidths(const std::vector<Item> &items, const QFont &font)
{
    const QFontMetricsF metrics(font);
    std::vector<qreal> widths;
    // The order is a contract with arrange, arrangementWidth, visiblePieces, paint and helpAt: n
    // badges, n chips, one dot row. A label 40 wide makes a badge of 6 + 6 + 4 + 40 + 6 = 62.
    widths.reserve(2 * items.size() + 1);
    for (const Item &item : items)
        widths.push_back(
            capsulePaddingX + badgeDot + badgeDotGap + metrics.horizontalAdvance(item.label) + capsulePaddingX);
    for (std::size_t hidden = 1; hidden <= items.size(); ++hidden)
        widths.push_back(2 * capsulePaddingX + metrics.horizontalAdvance(chipText(hidden)));
    widths.push_back(dotRowWidth(items.size()));
    return widths;
}

qreal EcosystemBadges::height(const QFont &font)
{
    return std::max(capsuleHeight(font), rowDot + 2 * rowPaddingY);
}

qreal EcosystemBadges::arrangementWidth(int shown, int count, const std::vector<qreal> &widths, qreal spacing)
{
    qreal sum = 0;
    int summed = 0;
    const int capsules = std::min(shown, count);
    for (int i = 0; i < capsules; ++i, ++summed)
        sum += widths[static_cast<std::size_t>(i)];
    // Any hidden item adds a chip, and with it one more gap: 2 of 3 shown means three pieces and
    // two gaps.
    if (shown < count) {
        sum += widths[static_cast<std::size_t>(2 * count - shown - 1)];
        ++summed;
    }
    return summed == 0 ? 0 : sum + spacing * (summed - 1);
}

qreal EcosystemBadges::idealWidth(const std::vector<qreal> &widths, int maxShown, qreal spacing)
{
    // The list has 2n + 1 entries, so integer division gives back n: 7 entries mean 3 items, and
    // the single entry for no items means 0.
    const int count = static_cast<int>(widths.size() / 2);
    if (count == 0)
        return 0;
    return arrangementWidth(std::max(1, std::min(count, maxShown)), count, widths, spacing);
}

EcosystemBadges::Arrangement EcosystemBadges::arrange(
    const std::vector<qreal> &widths, int maxShown, qreal spacing, qreal width)
{
    const int count = static_cast<int>(widths.size() / 2);
    if (count == 0)
        return {};
    // Tries the widest form first, then ever fewer badges, then dots, then the lone chip, which is
    // taken without a test. With badges of 50, 60 and 40, chips of 20, dots of 30, spacing 4 and
    // `maxShown` 2, the first try needs 50 + 60 + 20 + 8 = 138. A width of 100 gets one badge and
    // "+2" (74), 40 gets the dots, and 25 the chip.
    const int first = std::max(1, std::min(count, maxShown));
    const auto fits = [&](qreal needed) {
        return needed <= width + slack;
    };
    if (fits(arrangementWidth(first, count, widths, spacing)))
        return Arrangement{Arrangement::Kind::badges, first};
    for (int shown = first - 1; shown >= 1; --shown) {
        if (fits(arrangementWidth(shown, count, widths, spacing)))
            return Arrangement{Arrangement::Kind::badges, shown};
    }
    if (fits(widths.back()))
        return Arrangement{Arrangement::Kind::dots, 0};
    return Arrangement{Arrangement::Kind::chipOnly, 0};
}

void EcosystemBadges::paint(QPainter &painter, const QRectF &bounds, const Items &items, const QPalette &palette)
{
    paint(painter, bounds, items, palette, palette.color(QPalette::Window));
}

void EcosystemBadges::paint(
    QPainter &painter, const QRectF &bounds, const Items &items, const QPalette &palette, const QColor &background)
{
    if (items.items.empty())
        return;
    const QFont pieceFont = font();
    const QFontMetricsF metrics(pieceFont);
    const int n = static_cast<int>(items.items.size());
    // Saved because the hint, font, pen and brush set below would otherwise stay with the caller's
    // painter.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setFont(pieceFont);
    for (const Piece &piece : visiblePieces(bounds, items, pieceFont)) {
        if (piece.index < n) {
            const Item &item = items.items[static_cast<std::size_t>(piece.index)];
            const QColor color = item.color.resolved(palette);
            QColor fill = color;
            fill.setAlphaF(fill.alphaF() * 0.14);
            fillCapsule(painter, piece.rect, fill);
            const QRectF dot(
                piece.rect.left() + capsulePaddingX, piece.rect.center().y() - badgeDot / 2, badgeDot, badgeDot);
            // The pen is still off from fillCapsule, so the dot gets no outline.
            painter.setBrush(color);
            painter.drawEllipse(dot);
            // The text lies on a translucent fill, so its contrast is measured against that fill
            // composited over `background`, not against either one alone.
            painter.setPen(Contrast::readable(
                semanticColor(item.muted ? SemanticColor::secondary : SemanticColor::primary, palette),
                Contrast::over(fill, background)));
            // What remains between dot and right padding is the label's measured advance; the
            // extra 1 leaves room for rounding.
            const QRectF text(dot.right() + badgeDotGap,
                piece.rect.top(),
                piece.rect.right() - capsulePaddingX - dot.right() - badgeDotGap + 1,
                piece.rect.height());
            painter.drawText(text, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, item.label);
        } else if (piece.index < 2 * n) {
            // Reverses the index: with 3 items, index 3 is "+1" and index 5 is "+3".
            const std::size_t hidden = static_cast<std::size_t>(piece.index - n + 1);
            const QColor chip = semanticColor(SemanticColor::quaternaryFill, palette);
            fillCapsule(painter, piece.rect, chip);
            painter.setPen(
                Contrast::readable(semanticColor(SemanticColor::secondary, palette), Contrast::over(chip, background)));
            painter.drawText(piece.rect, Qt::AlignCenter | Qt::TextSingleLine, chipText(hidden));
        } else {
            qreal x = piece.rect.left();
            // No capsule is drawn in this branch, so the pen left by the caller has to be switched
            // off here.
            painter.setPen(Qt::NoPen);
            for (const Item &item : items.items) {
                painter.setBrush(item.color.resolved(palette));
                painter.drawEllipse(QRectF(x, piece.rect.center().y() - rowDot / 2, rowDot, rowDot));
                x += rowDot + rowDotGap;
            }
        }
    }
    painter.restore();
}

QString EcosystemBadges::helpAt(const QRectF &bounds, const Items &items, const QPointF &point)
{
    const int n = static_cast<int>(items.items.size());
    for (const Piece &piece : visiblePieces(bounds, items, font())) {
        if (!piece.rect.contains(point))
            continue;
        if (piece.index < n)
            return items.items[static_cast<std::size_t>(piece.index)].help;
        // The number of badges shown is also the position of the first hidden item: with 3 items,
        // index 3 gives 2, so the help names just the third. A point in a gap between pieces
        // matches none and yields an empty string.
        if (piece.index < 2 * n)
            return joinedHelp(items.items, static_cast<std::size_t>(2 * n - piece.index - 1));
        return joinedHelp(items.items, 0);
    }
    return {};
}

EcosystemBadges::EcosystemBadges(QWidget *parent)
    : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void EcosystemBadges::setProject(const Project &project, double minorFraction)
{
    setItems(itemsFor(project, minorFraction));
}

void EcosystemBadges::setItems(Items items)
{
    // Setting equal items again costs neither a new layout nor a repaint.
    if (items == m_items)
        return;
    m_items = std::move(items);
    QStringList names;
    for (const Item &item : m_items.items)
        names.append(item.label);
    // Names every item, including those behind the chip or reduced to dots, so the name does not
    // depend on the width.
    setAccessibleName(names.join(QStringLiteral(", ")));
    updateGeometry();
    update();
}

EcosystemBadges::Arrangement EcosystemBadges::arrangement() const
{
    return arrange(pieceWidths(m_items.items, font()), m_items.maxShown, spacing, width());
}

QSize EcosystemBadges::sizeHint() const
{
    const QFont pieceFont = font();
    const qreal ideal = idealWidth(pieceWidths(m_items.items, pieceFont), m_items.maxShown, spacing);
    // Rounded up so that a widget given its hint can hold the preferred arrangement.
    return QSize(static_cast<int>(std::ceil(ideal)), static_cast<int>(std::ceil(height(pieceFont))));
}

QSize EcosystemBadges::minimumSizeHint() const
{
    // A minimum width of 0 lets a layout shrink the widget below its hint, which is when arrange
    // falls back to narrower forms.
    return QSize(0, sizeHint().height());
}

void EcosystemBadges::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    paint(painter, QRectF(rect()), m_items, palette());
}

bool EcosystemBadges::event(QEvent *event)
{
    if (event->type() == QEvent::ToolTip) {
        auto *help = static_cast<QHelpEvent *>(event);
        // `pos()` is in widget coordinates, the same as the rectangle paintEvent draws in.
        const QString text = helpAt(QRectF(rect()), m_items, help->pos());
        if (text.isEmpty())
            QToolTip::hideText();
        else
            QToolTip::showText(help->globalPos(), plainToolTip(text), this);
        // Handled even without a text, so QWidget's own tooltip handling does not run.
        return true;
    }
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::ApplicationPaletteChange)
        update();
    return QWidget::event(event);
}

} // namespace quarnel
