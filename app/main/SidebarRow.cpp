#include "app/main/SidebarRow.h"

#include "app/ui/AppFont.h"
#include "app/ui/Contrast.h"
#include "app/ui/DynamicColor.h"
#include "app/ui/SemanticColor.h"
#include "app/ui/Symbols.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QEvent>
#include <QFontMetricsF>
#include <QPainter>

namespace quarnel
{

namespace
{

constexpr qreal rowPaddingX = 10;
constexpr qreal iconSide = 16;
constexpr qreal iconGap = 8;
constexpr qreal rowDotSide = 8;
constexpr qreal markSide = 13;

QFont titleFont(bool emphasized)
{
    QFont font = AppFont::body();
    if (emphasized)
        font.setWeight(QFont::DemiBold);
    return font;
}

QFont badgeFont()
{
    QFont font = AppFont::caption();
    font.setWeight(QFont::DemiBold);
    return font;
}

// A filter row as assistive tools see it: a check box, checked while its filter is on, whose toggle is a click (the
// model decides, as for the mouse).
class FilterToggleAccessible : public QAccessibleWidget
{
public:
    explicit FilterToggleAccessible(QWidget *widget)
        : QAccessibleWidget(widget, QAccessible::CheckBox)
    {
    }

    QAccessible::State state() const override
    {
        QAccessible::State state = QAccessibleWidget::state();
        const auto *row = static_cast<const SidebarRow *>(widget());
        state.checkable = true;
        state.checked = row->isChecked();
        return state;
    }

    QStringList actionNames() const override
    {
        return QStringList{toggleAction(), pressAction()} + QAccessibleWidget::actionNames();
    }

    void doAction(const QString &action) override
    {
        if ((action == toggleAction() || action == pressAction()) && widget()->isEnabled())
            static_cast<SidebarRow *>(widget())->click();
        else
            QAccessibleWidget::doAction(action);
    }
};

QAccessibleInterface *filterToggleFactory(const QString &className, QObject *object)
{
    if (className != QLatin1String("quarnel::SidebarRow"))
        return nullptr;
    auto *row = static_cast<SidebarRow *>(object);
    return row->isFilterToggle() ? new FilterToggleAccessible(row) : nullptr;
}

} // namespace

SidebarRow::SidebarRow(QWidget *parent)
    : QAbstractButton(parent)
{
    static const bool accessible = (QAccessible::installFactory(filterToggleFactory), true);
    Q_UNUSED(accessible);
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAttribute(Qt::WA_Hover);
}

void SidebarRow::setTitle(const QString &title)
{
    if (title == m_title)
        return;
    m_title = title;
    updateAccessibleName();
    update();
}

void SidebarRow::setSymbol(const QString &symbol, const DynamicColor &color)
{
    m_symbol = symbol;
    m_iconColor = color;
    m_dot = false;
    update();
}

void SidebarRow::setDot(const DynamicColor &color)
{
    m_symbol.clear();
    m_iconColor = color;
    m_dot = true;
    update();
}

void SidebarRow::setBadge(std::int64_t count)
{
    if (count == m_badge)
        return;
    m_badge = count;
    updateAccessibleName();
    update();
}

void SidebarRow::setCaption(const QString &caption)
{
    if (caption == m_caption)
        return;
    m_caption = caption;
    updateAccessibleName();
    update();
}

void SidebarRow::setSelected(bool selected)
{
    if (selected == m_selected)
        return;
    m_selected = selected;
    if (isCheckable())
        setChecked(selected);
    update();
}

void SidebarRow::nextCheckState()
{
    // A choice row is checked by the model's answer to its click, never by the click itself.
}

void SidebarRow::setFilterToggle(bool toggle)
{
    // Checkable, so that assistive tools hear a toggle that is on or off; the check follows the emphasis, which the
    // model's answer to a click sets (a click itself checks nothing).
    m_filterToggle = toggle;
    setCheckable(toggle);
    setChecked(toggle && m_emphasized);
}

void SidebarRow::setEmphasized(bool emphasized)
{
    if (emphasized == m_emphasized)
        return;
    m_emphasized = emphasized;
    if (m_filterToggle)
        setChecked(emphasized);
    updateAccessibleName();
    update();
}

void SidebarRow::updateAccessibleName()
{
    QString name = m_title;
    if (m_emphasized)
        name += QStringLiteral(", Filtered");
    if (m_badge > 0)
        name += QStringLiteral(", ") + QString::number(m_badge);
    if (!m_caption.isEmpty())
        name += QStringLiteral(", ") + m_caption;
    setAccessibleName(name);
}

QSize SidebarRow::sizeHint() const
{
    const QFontMetricsF metrics(titleFont(m_emphasized));
    qreal width = rowPaddingX + iconSide + iconGap + metrics.horizontalAdvance(m_title) + 8 + 40 + rowPaddingX;
    return QSize(static_cast<int>(width), rowHeight);
}

QSize SidebarRow::minimumSizeHint() const
{
    return QSize(80, rowHeight);
}

qreal SidebarRow::trailingWidth() const
{
    if (m_badge > 0)
        return std::max<qreal>(QFontMetricsF(badgeFont()).horizontalAdvance(QString::number(m_badge)) + 12, 20) + 6;
    if (!m_caption.isEmpty())
        return QFontMetricsF(AppFont::caption()).horizontalAdvance(m_caption) + 6;
    return 0;
}

QString SidebarRow::shownTitle() const
{
    const QRectF bounds = QRectF(rect()).adjusted(4, 1, -4, -1);
    qreal available =
        (bounds.right() - rowPaddingX + 4) - trailingWidth() - (bounds.left() + rowPaddingX - 4) - iconSide - iconGap;
    if (m_emphasized)
        available -= markSide + 6;
    return QFontMetricsF(titleFont(m_emphasized)).elidedText(m_title, Qt::ElideRight, std::max<qreal>(available, 0));
}

void SidebarRow::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF bounds = QRectF(rect()).adjusted(4, 1, -4, -1);
    const QPalette pal = palette();
    // What the row's texts are drawn on: the window, or the selection's or the hover's tint over it.
    QColor rowGround = pal.color(QPalette::Window);
    if (m_selected) {
        QColor fill = semanticColor(SemanticColor::accent, pal);
        fill.setAlphaF(0.22);
        painter.setPen(Qt::NoPen);
        painter.setBrush(fill);
        painter.drawRoundedRect(bounds, 6, 6);
        rowGround = Contrast::over(fill, rowGround);
    } else if (m_hovered) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(semanticColor(SemanticColor::quaternaryFill, pal));
        painter.drawRoundedRect(bounds, 6, 6);
        rowGround = Contrast::over(semanticColor(SemanticColor::quaternaryFill, pal), rowGround);
    }
    // The keyboard's row, selected or not, is ringed in the accent at the contrast of graphics on the row's ground:
    // a faint fill would not show on the selected row, nor be seen on the others.
    if (hasFocus()) {
        painter.setPen(QPen(accentGraphic(pal, rowGround), 2));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(bounds.adjusted(1, 1, -1, -1), 5, 5);
    }

    qreal x = bounds.left() + rowPaddingX - 4;
    const qreal centreY = bounds.center().y();
    // A symbol keeps the contrast of graphics; an ecosystem's dot keeps the colour its badges and bars show.
    const QColor icon =
        m_dot ? m_iconColor.resolved(pal) : m_iconColor.resolvedOn(pal, pal.color(QPalette::Window), Contrast::graphic);
    if (m_dot) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(icon);
        painter.drawEllipse(QRectF(x + (iconSide - rowDotSide) / 2, centreY - rowDotSide / 2, rowDotSide, rowDotSide));
    } else if (!m_symbol.isEmpty()) {
        Symbols::paint(painter, QRectF(x, centreY - iconSide / 2, iconSide, iconSide), m_symbol, icon);
    }
    x += iconSide + iconGap;

    // The trailing part first, so the title knows how much room it has.
    qreal right = bounds.right() - rowPaddingX + 4;
    if (m_badge > 0) {
        const QFont font = badgeFont();
        const QString text = QString::number(m_badge);
        const QFontMetricsF metrics(font);
        const qreal width = std::max<qreal>(metrics.horizontalAdvance(text) + 12, 20);
        const QRectF capsule(right - width, centreY - 9, width, 18);
        const QColor capsuleFill = semanticColor(SemanticColor::quaternaryFill, pal);
        painter.setPen(Qt::NoPen);
        painter.setBrush(capsuleFill);
        painter.drawRoundedRect(capsule, 9, 9);
        painter.setFont(font);
        // The secondary shade reads on the window, not on a capsule over the selection's tint: it is darkened or
        // lightened as far as that ground needs.
        painter.setPen(Contrast::readable(
            semanticColor(SemanticColor::secondary, pal), Contrast::over(capsuleFill, rowGround), Contrast::smallText));
        painter.drawText(capsule, Qt::AlignCenter, text);
        right = capsule.left() - 6;
    } else if (!m_caption.isEmpty()) {
        const QFont font = AppFont::caption();
        const QFontMetricsF metrics(font);
        const qreal width = metrics.horizontalAdvance(m_caption);
        painter.setFont(font);
        painter.setPen(semanticColor(SemanticColor::secondary, pal));
        painter.drawText(
            QRectF(right - width, bounds.top(), width, bounds.height()), Qt::AlignRight | Qt::AlignVCenter, m_caption);
        right -= width + 6;
    }

    const QFont font = titleFont(m_emphasized);
    const QFontMetricsF metrics(font);
    qreal available = right - x;
    if (m_emphasized)
        available -= markSide + 6;
    const QString title = shownTitle();
    painter.setFont(font);
    painter.setPen(semanticColor(SemanticColor::primary, pal));
    painter.drawText(QRectF(x, bounds.top(), std::max<qreal>(available, 0), bounds.height()),
        Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
        title);
    if (m_emphasized) {
        const qreal markX = x + metrics.horizontalAdvance(title) + 6;
        Symbols::paint(painter,
            QRectF(markX, centreY - markSide / 2, markSide, markSide),
            QStringLiteral("line.3.horizontal.decrease.circle.fill"),
            semanticColor(SemanticColor::accent, pal));
    }
}

void SidebarRow::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::PaletteChange)
        update();
    QAbstractButton::changeEvent(event);
}

void SidebarRow::enterEvent(QEnterEvent *event)
{
    m_hovered = true;
    update();
    QAbstractButton::enterEvent(event);
}

void SidebarRow::leaveEvent(QEvent *event)
{
    m_hovered = false;
    update();
    QAbstractButton::leaveEvent(event);
}

} // namespace quarnel
