/*
 * Paints a sample project tree whose build-output folders are dimmed and struck through one after
 * another the first time the widget is shown. A row is known by its index in `entries()`, which
 * ties together the queue `m_pending`, the swept rows in `m_swept` and the per-row `m_progress`. A
 * single-shot timer takes indices off the queue, `insert()` runs a row's progress from 0 to 1, and
 * `paintEvent()` turns that progress and `m_captionOpacity` into the picture. Hiding the widget
 * jumps to the end state, and a later show does not replay the sweep.
 */
#include "app/shell/SweptTree.h"

#include "app/ui/AppFont.h"
#include "app/ui/EcosystemColors.h"
#include "app/ui/Symbols.h"

#include <QFontDatabase>
#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <QVariantAnimation>

#include <algorithm>

namespace quarnel
{

namespace
{

constexpr int padding = 16;
constexpr int rowHeight = 22;
constexpr int indent = 16;
constexpr int dividerGap = 10;

// Sized in pixels, not points, so the text keeps its proportion to the fixed row height whatever
// the screen's DPI.
QFont monospaced(int pixelSize)
{
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPixelSize(pixelSize);
    return font;
}

QFont system(int pixelSize)
{
    QFont font = AppFont::body();
    font.setPixelSize(pixelSize);
    return font;
}

QFont captionFont()
{
    QFont font = AppFont::callout();
    font.setWeight(QFont::Medium);
    return font;
}

QColor translucentWhite(qreal opacity)
{
    return QColor::fromRgbF(1, 1, 1, static_cast<float>(opacity));
}

} // namespace

// Parents come before their children, and the depth alone gives the nesting. Positions serve as
// row identities elsewhere, so the list must not change while the program runs. Changing an
// artifact also means changing the caption and the accessible name, which repeat its size and
// folder name.
const std::vector<SweptTree::Entry> &SweptTree::entries()
{
    static const std::vector<Entry> list = {
        {QStringLiteral("acme"), 0, true, std::nullopt},
        {QStringLiteral("web"), 1, true, std::nullopt},
        {QStringLiteral("src"), 2, true, std::nullopt},
        {QStringLiteral("node_modules"), 2, true, Artifact{Ecosystem::node, QStringLiteral("1.4 GB")}},
        {QStringLiteral("service"), 1, true, std::nullopt},
        {QStringLiteral("Cargo.toml"), 2, false, std::nullopt},
        {QStringLiteral("target"), 2, true, Artifact{Ecosystem::rust, QStringLiteral("2.1 GB")}},
        {QStringLiteral("ml"), 1, true, std::nullopt},
        {QStringLiteral("train.py"), 2, false, std::nullopt},
        {QStringLiteral(".venv"), 2, true, Artifact{Ecosystem::python, QStringLiteral("860 MB")}},
    };
    return list;
}

QString SweptTree::sweptCaption()
{
    return QStringLiteral("Source stays. 4.4 GB of build output goes.");
}

SweptTree::SweptTree(bool reduceMotion, QWidget *parent)
    : QWidget(parent)
    , m_reduceMotion(reduceMotion)
    , m_timer(new QTimer(this))
{
    setObjectName(QStringLiteral("sweptTree"));
    // The rows are painted, not child widgets, so this text is what a screen reader can learn of
    // the tree.
    setAccessibleName(
        QStringLiteral("Example project: node_modules, target and .venv are removed; source files stay."));
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    m_timer->setSingleShot(true);
    connect(m_timer, &QTimer::timeout, this, &SweptTree::sweepNext);
    // Queues the artifact rows from top to bottom, here indices 3, 6 and 9; that is the order of
    // the sweep.
    for (int index = 0; index < static_cast<int>(entries().size()); ++index) {
        if (entries()[static_cast<std::size_t>(index)].artifact)
            m_pending.push_back(index);
    }
}

QString SweptTree::captionText() const
{
    return m_swept.empty() ? QStringLiteral(" ") : sweptCaption();
}

namespace
{

// Measures the full caption even while it is still invisible, so the widget's height does not jump
// when it fades in. `width` is the whole widget's: at 296 the text wraps within 264 px. The lower
// bound of 1 keeps the rectangle valid when the widget is narrower than its padding.
QRect captionBounds(int width)
{
    return QFontMetrics(captionFont())
        .boundingRect(QRect(0, 0, std::max(width - 2 * padding, 1), 1000), Qt::TextWordWrap, SweptTree::sweptCaption());
}

} // namespace

QSize SweptTree::sizeHint() const
{
    return QSize(296, heightForWidth(296));
}

// Adds up the same parts, in the same order, as `paintEvent()` steps through; the two must change
// together. Ten rows give 220 px, so the result is 273 px plus the caption's height.
int SweptTree::heightForWidth(int width) const
{
    const int rows = static_cast<int>(entries().size()) * rowHeight;
    return padding + rows + dividerGap + 1 + dividerGap + captionBounds(width).height() + padding;
}

void SweptTree::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (m_started)
        return;
    m_started = true;
    // With reduced motion the end state is there at the first paint, and the timer is never
    // started.
    if (m_reduceMotion) {
        while (!m_pending.empty()) {
            insert(m_pending.front(), false);
            m_pending.erase(m_pending.begin());
        }
        return;
    }
    m_timer->start(sweepDelayMilliseconds);
}

// A hide before the first show leaves the queue alone, so the sweep can still play later.
void SweptTree::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    if (m_started)
        finishNow();
}

void SweptTree::sweepNext()
{
    if (m_pending.empty())
        return;
    insert(m_pending.front(), true);
    m_pending.erase(m_pending.begin());
    if (!m_pending.empty())
        m_timer->start(sweepIntervalMilliseconds);
}

void SweptTree::insert(int index, bool animated)
{
    // Read before the insertion below, which would make it false for the first row too.
    const bool first = m_swept.empty();
    m_swept.insert(index);
    const auto slot = static_cast<std::size_t>(index);
    if (!animated) {
        m_progress[slot] = 1;
        m_captionOpacity = 1;
        update();
        return;
    }
    auto *animation = new QVariantAnimation(this);
    animation->setDuration(sweepAnimationMilliseconds);
    animation->setEasingCurve(QEasingCurve::OutCubic);
    animation->setStartValue(0.0);
    animation->setEndValue(1.0);
    connect(animation, &QVariantAnimation::valueChanged, this, [this, slot, first](const QVariant &value) {
        m_progress[slot] = value.toReal();
        // Only the first row's animation fades the caption in; a later one would start it again
        // from 0.
        if (first)
            m_captionOpacity = value.toReal();
        update();
    });
    connect(animation, &QVariantAnimation::finished, this, [this, animation] {
        std::erase(m_animations, animation);
        // Deleted later because this runs inside the animation's own signal.
        animation->deleteLater();
    });
    m_animations.push_back(animation);
    animation->start();
}

void SweptTree::finishNow()
{
    m_timer->stop();
    for (QVariantAnimation *animation : m_animations) {
        // Disconnected before stopping, so that the `finished` handler cannot erase from
        // `m_animations` while this loop walks it.
        animation->disconnect(this);
        animation->stop();
        animation->deleteLater();
    }
    m_animations.clear();
    // A stopped animation leaves its row part-way, say at 0.4, so rows already begun are set to
    // their end here; those still queued follow below.
    for (int index : m_swept)
        m_progress[static_cast<std::size_t>(index)] = 1;
    while (!m_pending.empty()) {
        insert(m_pending.front(), false);
        m_pending.erase(m_pending.begin());
    }
    // Needed when the queue was already empty but the first row's fade was cut short; otherwise
    // `insert()` has set it.
    if (!m_swept.empty())
        m_captionOpacity = 1;
    update();
}

void SweptTree::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);

    // The card: a dark wash on the gradient with a faint edge.
    const QRectF card = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath shape;
    shape.addRoundedRect(card, 12, 12);
    painter.fillPath(shape, QColor::fromRgbF(0, 0, 0, 0.22f));
    // The pen straddles the path, so the half-pixel inset of `card` keeps the 1 px edge within the
    // widget.
    painter.setPen(QPen(translucentWhite(0.12), 1));
    painter.drawPath(shape);

    const qreal left = padding;
    const qreal width = this->width() - 2 * padding;
    qreal y = padding;
    for (int index = 0; index < static_cast<int>(entries().size()); ++index) {
        paintRow(painter, index, QRectF(left, y, width, rowHeight));
        y += rowHeight;
    }

    y += dividerGap;
    painter.fillRect(QRectF(left, y, width, 1), translucentWhite(0.15));
    y += 1 + dividerGap;

    if (m_captionOpacity > 0) {
        painter.setFont(captionFont());
        painter.setPen(translucentWhite(m_captionOpacity));
        // `captionBounds()` takes off the padding itself, hence the widget's width and not the
        // local `width`, which would lose it twice.
        painter.drawText(QRectF(left, y, width, captionBounds(this->width()).height()),
            Qt::AlignLeading | Qt::AlignTop | Qt::TextWordWrap,
            sweptCaption());
    }
}

void SweptTree::paintRow(QPainter &painter, int index, const QRectF &rect)
{
    const Entry &entry = entries()[static_cast<std::size_t>(index)];
    const qreal progress = m_progress[static_cast<std::size_t>(index)];
    painter.save();
    // A fully swept row ends at 0.55 opacity, and this also scales the alpha of whatever is drawn
    // in the row below.
    painter.setOpacity(1 - 0.45 * progress);

    qreal x = rect.left() + entry.depth * indent;
    const qreal middle = rect.center().y();

    // The symbol, 12 px in a 14 px column.
    const QColor symbolColor = translucentWhite(entry.artifact ? 0.6 : 0.8);
    Symbols::paint(painter,
        QRectF(x + 1, middle - 6, 12, 12),
        entry.isFolder ? QStringLiteral("folder.fill") : QStringLiteral("doc"),
        symbolColor);
    x += 14 + 6;

    const QFont nameFont = monospaced(13);
    const QFontMetricsF nameMetrics(nameFont);
    painter.setFont(nameFont);
    painter.setPen(Qt::white);
    const qreal nameWidth = nameMetrics.horizontalAdvance(entry.name);
    painter.drawText(
        QRectF(x, rect.top(), nameWidth + 1, rect.height()), Qt::AlignLeading | Qt::AlignVCenter, entry.name);
    // The line grows from the left with the progress: at 0.5 it covers half the text. The extra
    // 0.5 puts the 1 px line on a pixel centre, as row middles fall on whole pixels (16 + 11 = 27
    // for the first).
    const auto strike = [&painter, progress, middle](qreal from, qreal length) {
        if (progress <= 0)
            return;
        painter.setPen(QPen(translucentWhite(0.7 * progress), 1));
        painter.drawLine(QPointF(from, middle + 0.5), QPointF(from + length * progress, middle + 0.5));
    };
    strike(x, nameWidth);

    if (entry.artifact) {
        // From the right edge: the trash symbol (always taking its place), the size, the ecosystem dot.
        qreal right = rect.right();
        const qreal trashSide = 11;
        if (progress > 0) {
            painter.save();
            // `setOpacity()` replaces the current value, so the row's own dimming is multiplied
            // in: 0.55 * 0.8 = 0.44 at the end. The inner save and restore keep this from the size
            // and the dot.
            painter.setOpacity(painter.opacity() * 0.8 * progress);
            Symbols::paint(painter,
                QRectF(right - trashSide, middle - trashSide / 2, trashSide, trashSide),
                QStringLiteral("trash"),
                Qt::white);
            painter.restore();
        }
        // Moved even when no trash symbol is drawn, so the size and the dot stay put when it
        // appears.
        right -= trashSide + 6;

        const QFont sizeFont = system(12);
        const QFontMetricsF sizeMetrics(sizeFont);
        const qreal sizeWidth = sizeMetrics.horizontalAdvance(entry.artifact->size);
        painter.setFont(sizeFont);
        painter.setPen(translucentWhite(0.7));
        painter.drawText(QRectF(right - sizeWidth - 1, rect.top(), sizeWidth + 1, rect.height()),
            Qt::AlignTrailing | Qt::AlignVCenter,
            entry.artifact->size);
        strike(right - sizeWidth, sizeWidth);
        right -= sizeWidth + 6;

        painter.setPen(Qt::NoPen);
        painter.setBrush(ecosystemColors()[entry.artifact->ecosystem].resolved(palette()));
        painter.drawEllipse(QRectF(right - 6, middle - 3, 6, 6));
    }
    painter.restore();
}

} // namespace quarnel
