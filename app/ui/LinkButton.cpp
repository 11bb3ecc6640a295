/*
 * Paints a text button by hand and works out a size that just fits it: sizeHint and paintEvent use
 * the same margin, symbol side and gap, so a change to one needs the same in the other. Hover and
 * focus events record flags, which painting turns into the underline and the ring. When built from
 * an action, it copies the action's state on each change and passes clicks back to it.
 */
#include "app/ui/LinkButton.h"

#include "app/ui/SemanticColor.h"
#include "app/ui/Symbols.h"

#include <QAction>
#include <QEvent>
#include <QFocusEvent>
#include <QPainter>

namespace quarnel
{

namespace
{

constexpr int margin = 2;
constexpr int linkSymbolGap = 3;

} // namespace

LinkButton::LinkButton(const QString &title, QWidget *parent)
    : QAbstractButton(parent)
{
    QAbstractButton::setText(title);
    setAccessibleName(title);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    // Layouts keep the button at its size hint, so whatever changes the hint has to call
    // updateGeometry.
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void LinkButton::setSymbol(const QString &symbol)
{
    m_symbol = symbol;
    updateGeometry();
    update();
}

LinkButton::LinkButton(QAction *action, QWidget *parent)
    : LinkButton(action->text(), parent)
{
    setEnabled(action->isEnabled());
    // The button is the connection's context, so the lambda no longer runs once the button is
    // gone.
    connect(action, &QAction::changed, this, [this, action] {
        QAbstractButton::setText(action->text());
        setAccessibleName(action->text());
        setEnabled(action->isEnabled());
        updateGeometry();
    });
    connect(this, &QAbstractButton::clicked, action, &QAction::trigger);
}

int LinkButton::symbolSide() const
{
    return m_symbol.isEmpty() ? 0 : fontMetrics().height() - 4;
}

QSize LinkButton::sizeHint() const
{
    const QFontMetrics metrics = fontMetrics();
    // With a font height of 16 and a title 50 wide, a symbol gives 50 + 4 + 12 + 3 = 69 by 20.
    // Painting then puts the symbol at 2 to 14 and the title from 17 to 67, just its 50.
    int width = metrics.horizontalAdvance(text()) + 2 * margin;
    if (!m_symbol.isEmpty())
        width += symbolSide() + linkSymbolGap;
    return QSize(width, metrics.height() + 2 * margin);
}

void LinkButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor color = linkColor(palette(), palette().color(backgroundRole()));
    if (!isEnabled())
        color.setAlphaF(color.alphaF() * 0.45f);
    else if (isDown())
        color = isDarkAppearance(palette()) ? color.lighter(130) : color.darker(140);
    QRectF area = QRectF(rect()).adjusted(margin, margin, -margin, -margin);
    if (!m_symbol.isEmpty()) {
        const int side = symbolSide();
        Symbols::paint(painter, QRectF(area.left(), area.center().y() - side / 2.0, side, side), m_symbol, color);
        area.setLeft(area.left() + side + linkSymbolGap);
    }
    QFont font = this->font();
    font.setUnderline(m_hovered && isEnabled());
    painter.setFont(font);
    painter.setPen(color);
    painter.drawText(area, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text());
    // The flag is not cleared when the focus leaves, so hasFocus has to be asked as well.
    if (hasFocus() && m_keyboardFocus) {
        const QColor ring = focusRingColor(palette());
        painter.setPen(QPen(ring, 2));
        painter.setBrush(Qt::NoBrush);
        // The 2-pixel pen, centred 1 pixel in, fills just the margin and stays clear of the title.
        painter.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 3, 3);
    }
}

void LinkButton::changeEvent(QEvent *event)
{
    QAbstractButton::changeEvent(event);
    if (event->type() == QEvent::FontChange) {
        updateGeometry();
    }
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::EnabledChange
        || event->type() == QEvent::FontChange)
        update();
}

void LinkButton::focusInEvent(QFocusEvent *event)
{
    // The ring shows where the keyboard went, not where a click or the window's first focus put it.
    m_keyboardFocus = event->reason() == Qt::TabFocusReason || event->reason() == Qt::BacktabFocusReason;
    QAbstractButton::focusInEvent(event);
}

void LinkButton::enterEvent(QEnterEvent *event)
{
    m_hovered = true;
    update();
    QAbstractButton::enterEvent(event);
}

void LinkButton::leaveEvent(QEvent *event)
{
    m_hovered = false;
    update();
    QAbstractButton::leaveEvent(event);
}

} // namespace quarnel
