#include "app/ui/ArtifactTag.h"

#include "app/ui/AppFont.h"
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

constexpr qreal paddingX = 5;
constexpr qreal paddingY = 1;
constexpr qreal symbolGap = 3;

QFont tagFont()
{
    QFont font = AppFont::caption2();
    font.setWeight(QFont::Medium);
    return font;
}

qreal symbolSide()
{
    return std::round(QFontMetricsF(tagFont()).ascent());
}

} // namespace

ArtifactTag *ArtifactTag::confidence(Confidence confidence, QWidget *parent)
{
    return new ArtifactTag(confidence == Confidence::safe ? QStringLiteral("Safe") : QStringLiteral("Needs reinstall"),
        QString(),
        SemanticColor::primary,
        DynamicColor(SemanticColor::blue).withOpacity(0.15),
        QString(),
        QStringLiteral("confidenceTag"),
        parent);
}

ArtifactTag *ArtifactTag::gitTracked(QWidget *parent)
{
    return new ArtifactTag(QStringLiteral("Tracked by Git"),
        QStringLiteral("arrow.triangle.branch"),
        SemanticColor::orange,
        DynamicColor(SemanticColor::orange).withOpacity(0.15),
        QStringLiteral("Contains files committed to Git. Cleaning it shows up as deletions in git status."),
        QStringLiteral("gitTrackedTag"),
        parent);
}

ArtifactTag *ArtifactTag::gitUnknown(QWidget *parent)
{
    return new ArtifactTag(QStringLiteral("Git status unknown"),
        QStringLiteral("questionmark.circle"),
        SemanticColor::secondary,
        DynamicColor(SemanticColor::secondary).withOpacity(0.15),
        QStringLiteral("Quarnel couldn't read this repository's Git index, so it can't tell whether this contains "
                       "committed files."),
        QStringLiteral("gitUnknownTag"),
        parent);
}

ArtifactTag::ArtifactTag(QString text,
    QString symbol,
    DynamicColor foreground,
    DynamicColor fill,
    const QString &help,
    const QString &objectName,
    QWidget *parent)
    : QWidget(parent)
    , m_text(std::move(text))
    , m_symbol(std::move(symbol))
    , m_foreground(foreground)
    , m_fill(fill)
{
    setObjectName(objectName);
    setAccessibleName(m_text);
    setPlainToolTip(this, help);
    setFont(tagFont());
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize ArtifactTag::sizeHint() const
{
    const QFontMetricsF metrics(tagFont());
    qreal width = 2 * paddingX + metrics.horizontalAdvance(m_text);
    if (!m_symbol.isEmpty())
        width += symbolSide() + symbolGap;
    return QSize(static_cast<int>(std::ceil(width)), static_cast<int>(std::ceil(metrics.height() + 2 * paddingY)));
}

void ArtifactTag::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF bounds(rect());
    painter.setPen(Qt::NoPen);
    painter.setBrush(m_fill.resolved(palette()));
    painter.drawRoundedRect(bounds, bounds.height() / 2, bounds.height() / 2);

    const QColor ink = m_foreground.resolved(palette());
    qreal x = bounds.left() + paddingX;
    if (!m_symbol.isEmpty()) {
        const qreal side = symbolSide();
        Symbols::paint(painter, QRectF(x, bounds.center().y() - side / 2, side, side), m_symbol, ink);
        x += side + symbolGap;
    }
    painter.setPen(ink);
    painter.setFont(tagFont());
    painter.drawText(QRectF(x, bounds.top(), bounds.right() - x, bounds.height()),
        Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
        m_text);
}

void ArtifactTag::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::PaletteChange)
        update();
    QWidget::changeEvent(event);
}

} // namespace quarnel
