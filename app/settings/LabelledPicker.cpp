#include "app/settings/LabelledPicker.h"

#include <QAccessible>
#include <QAccessibleWidget>

namespace quarnel
{

namespace
{

class LabelledPickerAccessible : public QAccessibleWidget
{
public:
    explicit LabelledPickerAccessible(QWidget *widget)
        : QAccessibleWidget(widget, QAccessible::ComboBox)
    {
    }

    QString text(QAccessible::Text kind) const override
    {
        if (kind == QAccessible::Value)
            return picker()->currentText();
        return QAccessibleWidget::text(kind);
    }

    QStringList actionNames() const override
    {
        return QStringList{showMenuAction(), pressAction()} + QAccessibleWidget::actionNames();
    }

    void doAction(const QString &action) override
    {
        if (action == showMenuAction() || action == pressAction()) {
            if (picker()->isEnabled())
                picker()->showPopup();
            return;
        }
        QAccessibleWidget::doAction(action);
    }

private:
    QComboBox *picker() const { return static_cast<QComboBox *>(widget()); }
};

QAccessibleInterface *pickerFactory(const QString &className, QObject *object)
{
    if (className == QLatin1String("quarnel::LabelledPicker") && object && object->isWidgetType())
        return new LabelledPickerAccessible(static_cast<QWidget *>(object));
    return nullptr;
}

} // namespace

LabelledPicker::LabelledPicker(QWidget *parent)
    : QComboBox(parent)
{
    static const bool installed = (QAccessible::installFactory(pickerFactory), true);
    Q_UNUSED(installed);
}

} // namespace quarnel
