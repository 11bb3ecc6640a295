/*
 * Draws small capsule tags whose whole look follows from their kind. Switches map the kind to
 * text, symbol, tooltip and colours, `size` measures the result, and the static `paint` draws it
 * at that size. The widget stores a kind and hands its own palette to `paint`, so a tag painted in
 * a list row and a tag widget share one drawing path. A new kind needs a case in each switch,
 * since the returns after them are only fallbacks.
 */
#include "app/ui/ArtifactTag.h"

#include "app/model/QtText.h"
#include "app/ui/AppFont.h"
#include "app/ui/Contrast.h"
#include "app/ui/DynamicColor.h"
#include "app/ui/SemanticColor.h"
#include "app/ui/Symbols.h"
#include "app/ui/TextSafety.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

namespace quarnel
{

namespace
{

constexpr qreal tagPaddingX = 5;
constexpr qreal tagPaddingY = 1;
constexpr qreal tagSymbolGap = 3;

// The symbol is a square as high as the font's ascent, in whole pixels. `size` and `paint` both
// take it from here, so the width reserved equals the width drawn.
qreal tagSymbolSide()
{
    return std::round(QFontMetricsF(ArtifactTag::font()).ascent());
}

// The wanted colour of text and symbol; `paint` still passes it through the contrast check before
// using it.
DynamicColor foreground(ArtifactTag::Kind kind)
{
    switch (kind) {
    case ArtifactTag::Kind::safe:
    case ArtifactTag::Kind::needsReinstall:
        return SemanticColor::primary;
    case ArtifactTag::Kind::gitTracked:
        return SemanticColor::orange;
    case ArtifactTag::Kind::gitUnknown:
        return SemanticColor::secondary;
    }
    return SemanticColor::primary;
}

// At 0.15 opacity the background shows through, which is why `paint` works out the blended colour
// before it chooses the ink.
DynamicColor fill(ArtifactTag::Kind kind)
{
    switch (kind) {
    case ArtifactTag::Kind::safe:
    case ArtifactTag::Kind::needsReinstall:
        return DynamicColor(SemanticColor::blue).withOpacity(0.15);
    case ArtifactTag::Kind::gitTracked:
        return DynamicColor(SemanticColor::orange).withOpacity(0.15);
    case ArtifactTag::Kind::gitUnknown:
        return DynamicColor(SemanticColor::secondary).withOpacity(0.15);
    }
    return DynamicColor(SemanticColor::blue).withOpacity(0.15);
}

// Both confidence kinds share one object name, so a lookup by name does not tell them apart;
// `kind()` does.
QString nameOf(ArtifactTag::Kind kind)
{
    switch (kind) {
    case ArtifactTag::Kind::safe:
    case ArtifactTag::Kind::needsReinstall:
        return QStringLiteral("confidenceTag");
    case ArtifactTag::Kind::gitTracked:
        return QStringLiteral("gitTrackedTag");
    case ArtifactTag::Kind::gitUnknown:
        return QStringLiteral("gitUnknownTag");
    }
    return {};
}

QString confidenceName(Confidence confidence)
{
    return qString(displayName(confidence));
}

} // namespace

// Every confidence other than `safe` lands on `needsReinstall`, including one added to the enum
// later, and the compiler will not point that out.
ArtifactTag::Kind ArtifactTag::kindOf(Confidence confidence)
{
    return confidence == Confidence::safe ? Kind::safe : Kind::needsReinstall;
}

QString ArtifactTag::text(Kind kind)
{
    switch (kind) {
    case Kind::safe:
        return confidenceName(Confidence::safe);
    case Kind::needsReinstall:
        // The kind no longer knows which confidence it came from, so the label is that of
        // `regenerableHeavy` in every case.
        return confidenceName(Confidence::regenerableHeavy);
    case Kind::gitTracked:
        return QStringLiteral("Tracked by Git");
    case Kind::gitUnknown:
        return QStringLiteral("Git status unknown");
    }
    return {};
}

QString ArtifactTag::symbol(Kind kind)
{
    switch (kind) {
    case Kind::safe:
    case Kind::needsReinstall:
        return {};
    case Kind::gitTracked:
        return QStringLiteral("arrow.triangle.branch");
    case Kind::gitUnknown:
        return QStringLiteral("questionmark.circle");
    }
    return {};
}

QString ArtifactTag::help(Kind kind)
{
    switch (kind) {
    case Kind::safe:
    case Kind::needsReinstall:
        return {};
    case Kind::gitTracked:
        return QStringLiteral("Contains files committed to Git. Cleaning it shows up as deletions in git status.");
    case Kind::gitUnknown:
        return QStringLiteral("Quarnel couldn't read this repository's Git index, so it can't tell whether this "
                              "contains committed files.");
    }
    return {};
}

QFont ArtifactTag::font()
{
    QFont font = AppFont::caption2();
    // This changes a copy; the shared caption font keeps its normal weight.
    font.setWeight(QFont::Medium);
    return font;
}

QSizeF ArtifactTag::size(Kind kind)
{
    const QFontMetricsF metrics(font());
    // With a text 60 px wide and an ascent of 10.4, the width is 2 * 5 + 60 = 70, or 70 + 10 + 3 =
    // 83 with a symbol. A font height of 13.2 gives 15.2, rounded up to 16.
    qreal width = 2 * tagPaddingX + metrics.horizontalAdvance(text(kind));
    if (!symbol(kind).isEmpty())
        width += tagSymbolSide() + tagSymbolGap;
    return QSizeF(std::ceil(width), std::ceil(metrics.height() + 2 * tagPaddingY));
}

void ArtifactTag::paint(QPainter &painter, const QRectF &bounds, Kind kind, const QPalette &palette)
{
    const QSizeF tag = size(kind);
    // In bounds from y = 0 to 20, a tag 16 high starts at 10 - 8 = 2. The width of the bounds is
    // not looked at, so the caller has to leave enough room.
    const QRectF rect(bounds.left(), bounds.center().y() - tag.height() / 2, tag.width(), tag.height());
    // Saved and restored so that a list's painter keeps its own pen, brush, font and render hints
    // for the rest of the row.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    // The tint and its text as one pair, so that the text reads on the tinted capsule.
    const QColor tint = fill(kind).resolved(palette);
    // The ink is judged against the tint laid over the palette's window colour. On a differently
    // coloured background, the caller has to pass a palette whose window colour matches it.
    const QColor under = Contrast::over(tint, palette.color(QPalette::Window));
    painter.setBrush(tint);
    painter.drawRoundedRect(rect, rect.height() / 2, rect.height() / 2);

    const QColor ink = Contrast::readable(foreground(kind).resolved(palette), under);
    qreal x = rect.left() + tagPaddingX;
    const QString name = symbol(kind);
    if (!name.isEmpty()) {
        const qreal side = tagSymbolSide();
        Symbols::paint(painter, QRectF(x, rect.center().y() - side / 2, side, side), name, ink);
        x += side + tagSymbolGap;
    }
    painter.setPen(ink);
    painter.setFont(font());
    painter.drawText(QRectF(x, rect.top(), rect.right() - x, rect.height()),
        Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
        text(kind));
    painter.restore();
}

ArtifactTag *ArtifactTag::confidence(Confidence confidence, QWidget *parent)
{
    return new ArtifactTag(kindOf(confidence), parent);
}

ArtifactTag *ArtifactTag::gitTracked(QWidget *parent)
{
    return new ArtifactTag(Kind::gitTracked, parent);
}

ArtifactTag *ArtifactTag::gitUnknown(QWidget *parent)
{
    return new ArtifactTag(Kind::gitUnknown, parent);
}

ArtifactTag::ArtifactTag(Kind kind, QWidget *parent)
    : QWidget(parent)
    , m_kind(kind)
{
    setObjectName(nameOf(kind));
    setAccessibleName(text(kind));
    setPlainToolTip(this, help(kind));
    setFont(font());
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize ArtifactTag::sizeHint() const
{
    // `size` has already rounded up, so `toSize()` cuts nothing off.
    return size(m_kind).toSize();
}

void ArtifactTag::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    paint(painter, QRectF(rect()), m_kind, palette());
}

void ArtifactTag::changeEvent(QEvent *event)
{
    // Colours are resolved from the palette while painting, so a repaint is enough; the size
    // depends on the font and text alone.
    if (event->type() == QEvent::PaletteChange)
        update();
    QWidget::changeEvent(event);
}

} // namespace quarnel
