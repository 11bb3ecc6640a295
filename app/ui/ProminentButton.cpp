#include "app/ui/ProminentButton.h"

#include "app/ui/Contrast.h"
#include "app/ui/SemanticColor.h"

#include <QEvent>
#include <QPainter>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionButton>

namespace quarnel
{

namespace
{

const char *const painterName = "quarnel-prominent";

constexpr qreal cornerRadius = 6;

// Paints the button in place of the style while it is enabled; the style still measures it and draws it disabled.
class ProminentPainter : public QObject
{
public:
    explicit ProminentPainter(QPushButton *button)
        : QObject(button)
        , m_button(button)
    {
        setObjectName(QLatin1String(painterName));
        button->installEventFilter(this);
        button->update();
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched != m_button || event->type() != QEvent::Paint || !m_button->isEnabled())
            return false;
        paint();
        return true;
    }

private:
    void paint()
    {
        QPainter painter(m_button);
        painter.setRenderHint(QPainter::Antialiasing);
        const QPalette &palette = m_button->palette();
        const QPalette::ColorGroup group = m_button->isActiveWindow() ? QPalette::Active : QPalette::Inactive;
        AccentFill accent = accentFill(palette, group);
        if (m_button->isDown()) {
            // Pressing deepens the fill away from the title, so the title stays at least as readable.
            const bool lightInk = Contrast::luminance(accent.text) > Contrast::luminance(accent.fill);
            accent.fill = lightInk ? accent.fill.darker(118) : accent.fill.lighter(118);
        }
        // The fill keeps a ring's width free around it, within the area the style gives a button's frame, so the
        // title keeps the style's margins and the focus ring goes around the button, never across its title.
        const QRectF outline = QRectF(m_button->rect()).adjusted(0.75, 0.75, -0.75, -0.75);
        const QRectF body = QRectF(m_button->rect()).adjusted(2.5, 2.5, -2.5, -2.5);
        painter.setPen(Qt::NoPen);
        painter.setBrush(accent.fill);
        painter.drawRoundedRect(body, cornerRadius - 1.5, cornerRadius - 1.5);
        if (m_button->hasFocus()) {
            // In the fill's colour, which is the accent made to read on the window.
            painter.setPen(QPen(accent.fill, 1.5));
            painter.setBrush(Qt::NoBrush);
            painter.drawRoundedRect(outline, cornerRadius, cornerRadius);
        }
        painter.setPen(accent.text);
        painter.setFont(m_button->font());
        int flags = Qt::AlignCenter | Qt::TextSingleLine | Qt::TextShowMnemonic;
        QStyleOptionButton option;
        option.initFrom(m_button);
        if (!m_button->style()->styleHint(QStyle::SH_UnderlineShortcut, &option, m_button))
            flags |= Qt::TextHideMnemonic;
        painter.drawText(body, flags, m_button->text());
    }

    QPushButton *m_button;
};

} // namespace

void makeProminent(QPushButton *button)
{
    if (!button || isProminent(button))
        return;
    new ProminentPainter(button);
}

bool isProminent(const QPushButton *button)
{
    return button && button->findChild<QObject *>(QLatin1String(painterName), Qt::FindDirectChildrenOnly) != nullptr;
}

} // namespace quarnel
