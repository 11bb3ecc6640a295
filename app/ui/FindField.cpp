#include "app/ui/FindField.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QObject>

namespace quarnel
{

namespace
{

constexpr char findFieldProperty[] = "quarnelFindField";

class EscapeClears : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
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
};

} // namespace

void markFindField(QLineEdit *field)
{
    if (field->property(findFieldProperty).toBool())
        return;
    field->setProperty(findFieldProperty, true);
    field->installEventFilter(new EscapeClears(field));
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
