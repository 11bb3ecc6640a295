/*
 * Paints a button as bare text and can keep it in step with an action. `paintEvent` derives the
 * whole look from the current state: hovering decides the underline, `m_keyboardFocus` the ring.
 * With an action, its `changed` signal refreshes text, enabled state and size, and a click
 * triggers it.
 */
#include "app/shell/LinkButton.h"

#include "app/ui/SemanticColor.h"

#include <QAction>
#include <QEvent>
#include <QFocusEvent>
#include <QPainter>

namespace quarnel
{

LinkButton::LinkButton(const QString &title, QWidget *parent)
    : QAbstractButton(parent)
{
    setText(title);
    setAccessibleName(title);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    // Asks Qt for the HoverEnter and HoverLeave events on which `event` repaints the underline.
    setAttribute(Qt::WA_Hover);
}

LinkButton::LinkButton(QAction *action, QWidget *parent)
    : LinkButton(action->text(), parent)
{
    setEnabled(action->isEnabled());
    connect(action, &QAction::changed, this, [this, action] {
        setText(action->text());
        setAccessibleName(action->text());
        setEnabled(action->isEnabled());
        // `sizeHint` depends on the text, so the layout has to ask for it again.
        updateGeometry();
    });
    connect(this, &QAbstractButton::clicked, action, &QAction::trigger);
}

QSize LinkButton::sizeHint() const
{
    const QFontMetrics metrics = fontMetrics();
    // The 4 extra pixels leave 2 on each side: a text of 60 by 15 gives 64 by 19. The focus ring,
    // a 1.5 pixel stroke centred 0.75 inside the edge, fits into that margin.
    return QSize(metrics.horizontalAdvance(text()) + 4, metrics.height() + 4);
}

void LinkButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    QColor color = isEnabled() ? palette().color(QPalette::Link) : semanticColor(SemanticColor::tertiary, palette());
    if (isDown())
        color = color.darker(130);
    QFont font = this->font();
    font.setUnderline(isEnabled() && underMouse());
    painter.setFont(font);
    painter.setPen(color);
    // Without `Qt::TextShowMnemonic` an ampersand in the title is drawn as it stands.
    painter.drawText(rect(), Qt::AlignCenter | Qt::TextSingleLine, text());
    if (hasFocus() && m_keyboardFocus) {
        QColor ring = semanticColor(SemanticColor::accent, palette());
        ring.setAlphaF(0.6f);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(ring, 1.5));
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75), 3, 3);
    }
}

void LinkButton::focusInEvent(QFocusEvent *event)
{
    // The ring shows where the keyboard went, not where a click or the window's first focus put it.
    m_keyboardFocus = event->reason() == Qt::TabFocusReason || event->reason() == Qt::BacktabFocusReason;
    QAbstractButton::focusInEvent(event);
}

bool LinkButton::event(QEvent *event)
{
    if (event->type() == QEvent::HoverEnter || event->type() == QEvent::HoverLeave)
        update();
    return QAbstractButton::event(event);
}

} // namespace quarnel
