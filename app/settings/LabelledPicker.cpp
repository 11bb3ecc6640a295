#include "app/settings/LabelledPicker.h"

#include "app/ui/Announcement.h"

#include <QAbstractItemView>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QItemSelectionModel>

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

    // Screen readers say a focused combo box by its name and role only: the name carries the choice too.
    QString text(QAccessible::Text kind) const override
    {
        if (kind == QAccessible::Value)
            return picker()->currentText();
        const QString text = QAccessibleWidget::text(kind);
        if (kind == QAccessible::Name && !picker()->currentText().isEmpty())
            return text.isEmpty() ? picker()->currentText() : text + QStringLiteral(", ") + picker()->currentText();
        return text;
    }

    // The choices, as the toolkit's combo box has them: its list, in its own pop-up window.
    int childCount() const override { return 1; }

    QAccessibleInterface *child(int index) const override
    {
        return index == 0 ? QAccessible::queryAccessibleInterface(picker()->view()) : nullptr;
    }

    int indexOfChild(const QAccessibleInterface *child) const override
    {
        return child && child->object() == picker()->view() ? 0 : -1;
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
    // A choice made with the arrows on the closed picker raises no event a screen reader speaks.
    connect(this, &QComboBox::activated, this, [this] {
        if (hasFocus() && !view()->isVisible())
            announce(this, currentText());
    });
    // Nor does the arrows' move through the open list.
    connect(view()->selectionModel(), &QItemSelectionModel::currentChanged, this, [this](const QModelIndex &index) {
        if (view()->isVisible())
            announce(this, index.data().toString());
    });
}

} // namespace quarnel
