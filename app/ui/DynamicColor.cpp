/*
 * Works out a colour from the palette at the moment of use, and keeps a widget's text in such a
 * colour. The colour object stores just its choice and opacity; resolving it picks the value, and
 * resolving it on a background also shifts a hue until it can be read. For widgets, a helper
 * object that is both child and event filter writes the result into the widget's own palette, and
 * does so again when the palette or the parent changes.
 */
#include "app/ui/DynamicColor.h"

#include "app/ui/Contrast.h"

#include <QApplication>
#include <QEvent>
#include <QWidget>

namespace quarnel
{

DynamicColor::DynamicColor(SemanticColor role)
    : m_isRole(true)
    , m_role(role)
{
}

DynamicColor DynamicColor::lightDark(const QColor &light, const QColor &dark)
{
    DynamicColor color;
    color.m_light = light;
    color.m_dark = dark;
    return color;
}

DynamicColor DynamicColor::withOpacity(qreal opacity) const
{
    DynamicColor color = *this;
    // Opacities compound: 0.5 applied twice gives 0.25.
    color.m_opacity *= opacity;
    return color;
}

QColor DynamicColor::resolved(const QPalette &palette) const
{
    QColor color = m_isRole ? semanticColor(m_role, palette) : (isDarkAppearance(palette) ? m_dark : m_light);
    if (m_opacity != 1)
        color.setAlphaF(color.alphaF() * m_opacity);
    return color;
}

QColor DynamicColor::resolvedOn(const QPalette &palette, const QColor &background, double floor) const
{
    const QColor color = resolved(palette);
    // Contrast::readable returns an opaque colour, already composited over `background`, whereas a
    // neutral shade keeps its alpha.
    return isNeutral() ? color : Contrast::readable(color, background, floor);
}

namespace
{

// Lives as a child of the widget it colours. A widget's explicitly set palette roles survive palette changes, so the
// colour is worked out again from the palette the widget inherits whenever that may have changed.
class ForegroundKeeper : public QObject
{
public:
    ForegroundKeeper(QWidget *widget, const DynamicColor &color)
        : QObject(widget)
        , m_widget(widget)
        , m_color(color)
    {
        setObjectName(QStringLiteral("quarnel-foreground"));
        widget->installEventFilter(this);
    }

    void setColor(const DynamicColor &color)
    {
        m_color = color;
        apply();
    }

    void apply()
    {
        // setPalette below sends the widget a PaletteChange, which eventFilter would answer by
        // calling this again.
        if (m_applying)
            return;
        // Taken from the parent because the widget's own palette already holds the colour written
        // last time; a shade derived from that would fade further at each pass.
        const QPalette inherited =
            m_widget->parentWidget() ? m_widget->parentWidget()->palette() : QApplication::palette(m_widget);
        const QColor color = m_color.resolvedOn(inherited, inherited.color(m_widget->backgroundRole()), Contrast::text);
        QPalette palette = m_widget->palette();
        bool changed = false;
        for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
            QColor shown = color;
            if (group == QPalette::Disabled)
                shown.setAlphaF(shown.alphaF() * 0.5);
            for (const QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}) {
                if (palette.color(group, role) != shown) {
                    palette.setColor(group, role, shown);
                    changed = true;
                }
            }
        }
        if (!changed)
            return;
        m_applying = true;
        m_widget->setPalette(palette);
        m_applying = false;
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == m_widget
            && (event->type() == QEvent::PaletteChange || event->type() == QEvent::ApplicationPaletteChange
                || event->type() == QEvent::ParentChange))
            apply();
        return false;
    }

private:
    QWidget *m_widget;
    DynamicColor m_color;
    bool m_applying = false;
};

} // namespace

void setForegroundColor(QWidget *widget, const DynamicColor &color)
{
    if (!widget)
        return;
    // The search stops at direct children: a deeper one could find a descendant's keeper and
    // recolour that widget instead.
    auto *keeper = dynamic_cast<ForegroundKeeper *>(
        widget->findChild<QObject *>(QStringLiteral("quarnel-foreground"), Qt::FindDirectChildrenOnly));
    if (keeper)
        keeper->setColor(color);
    else
        (new ForegroundKeeper(widget, color))->apply();
}

} // namespace quarnel
