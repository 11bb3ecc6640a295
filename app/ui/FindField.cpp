#include "app/ui/FindField.h"

#include "app/ui/Contrast.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QObject>

namespace quarnel
{

namespace
{

constexpr char findFieldProperty[] = "quarnelFindField";

class FindFieldFilter : public QObject
{
public:
    explicit FindFieldFilter(QLineEdit *field)
        : QObject(field)
        , m_field(field)
    {
        keepPlaceholderReadable();
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::PaletteChange || event->type() == QEvent::ApplicationPaletteChange
            || event->type() == QEvent::ParentChange) {
            keepPlaceholderReadable();
            return false;
        }
        if (event->type() != QEvent::KeyPress)
            return false;
        const auto *key = static_cast<QKeyEvent *>(event);
        auto *field = static_cast<QLineEdit *>(watched);
        if (key->key() != Qt::Key_Escape || key->modifiers() != Qt::NoModifier || field->text().isEmpty())
            return false;
        // As the clear button does: an edit of the user's, which the field's owners hear as one.
        field->clear();
        emit field->textEdited(QString());
        return true;
    }

private:
    // The prompt is the field's only label: it is drawn at the contrast of text on the field, which the style's
    // half-transparent text does not reach on a light field. Its thin strokes never reach their full colour: the
    // colour is chosen for small text's margin, so that the painted prompt reaches the text floor.
    void keepPlaceholderReadable()
    {
        if (m_applying)
            return;
        const QPalette inherited =
            m_field->parentWidget() ? m_field->parentWidget()->palette() : QApplication::palette(m_field);
        QPalette palette = m_field->palette();
        bool changed = false;
        for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
            const QColor readable = Contrast::readable(inherited.color(group, QPalette::PlaceholderText),
                inherited.color(group, QPalette::Base),
                Contrast::smallText);
            if (palette.color(group, QPalette::PlaceholderText) != readable) {
                palette.setColor(group, QPalette::PlaceholderText, readable);
                changed = true;
            }
        }
        if (!changed)
            return;
        m_applying = true;
        m_field->setPalette(palette);
        m_applying = false;
    }

    QLineEdit *m_field;
    bool m_applying = false;
};

} // namespace

void markFindField(QLineEdit *field)
{
    if (field->property(findFieldProperty).toBool())
        return;
    field->setProperty(findFieldProperty, true);
    field->installEventFilter(new FindFieldFilter(field));
}

QLineEdit *findFieldOf(const QWidget *window)
{
    if (!window)
        return nullptr;
    for (QLineEdit *field : window->findChildren<QLineEdit *>()) {
        if (field->property(findFieldProperty).toBool() && field->window() == window && field->isVisible()
            && field->isEnabled())
            return field;
    }
    return nullptr;
}

bool focusFindField(const QWidget *window)
{
    QLineEdit *field = findFieldOf(window);
    if (!field)
        return false;
    field->setFocus(Qt::ShortcutFocusReason);
    field->selectAll();
    return true;
}

} // namespace quarnel
