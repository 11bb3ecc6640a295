#include "app/ui/KitAccessibility.h"

#include "app/ui/Stepper.h"
#include "app/ui/ToggleSwitch.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QFrame>
#include <QVariant>

namespace quarnel
{

namespace
{

class ToggleSwitchAccessible : public QAccessibleWidget
{
public:
    explicit ToggleSwitchAccessible(QWidget *widget)
        : QAccessibleWidget(widget, QAccessible::CheckBox)
    {
    }

    QAccessible::State state() const override
    {
        QAccessible::State state = QAccessibleWidget::state();
        const auto *toggle = static_cast<const ToggleSwitch *>(widget());
        state.checkable = true;
        state.checked = toggle->checkState() == Qt::Checked;
        state.checkStateMixed = toggle->checkState() == Qt::PartiallyChecked;
        state.pressed = toggle->isDown();
        return state;
    }

    QStringList actionNames() const override
    {
        return QStringList{toggleAction(), pressAction()} + QAccessibleWidget::actionNames();
    }

    void doAction(const QString &action) override
    {
        if (!widget()->isEnabled())
            return;
        if (action == toggleAction() || action == pressAction())
            static_cast<ToggleSwitch *>(widget())->click();
        else
            QAccessibleWidget::doAction(action);
    }
};

class StepperAccessible : public QAccessibleWidget, public QAccessibleValueInterface
{
public:
    explicit StepperAccessible(QWidget *widget)
        : QAccessibleWidget(widget, QAccessible::SpinBox)
    {
    }

    void *interface_cast(QAccessible::InterfaceType type) override
    {
        if (type == QAccessible::ValueInterface)
            return static_cast<QAccessibleValueInterface *>(this);
        return QAccessibleWidget::interface_cast(type);
    }

    QString text(QAccessible::Text kind) const override
    {
        if (kind == QAccessible::Value)
            return QString::number(stepper()->value());
        return QAccessibleWidget::text(kind);
    }

    QVariant currentValue() const override { return stepper()->value(); }

    // A value set by an assistive tool is the user's doing, like a click on an arrow.
    void setCurrentValue(const QVariant &value) override
    {
        bool ok = false;
        const qlonglong wanted = value.toLongLong(&ok);
        if (!ok || !widget()->isEnabled())
            return;
        const qlonglong clamped = std::clamp<qlonglong>(wanted, stepper()->minimum(), stepper()->maximum());
        stepper()->stepBy(static_cast<int>(clamped - stepper()->value()));
    }

    QVariant maximumValue() const override { return stepper()->maximum(); }

    QVariant minimumValue() const override { return stepper()->minimum(); }

    QVariant minimumStepSize() const override { return 1; }

    QStringList actionNames() const override
    {
        return QStringList{increaseAction(), decreaseAction()} + QAccessibleWidget::actionNames();
    }

    void doAction(const QString &action) override
    {
        if (!widget()->isEnabled())
            return;
        if (action == increaseAction())
            stepper()->stepBy(1);
        else if (action == decreaseAction())
            stepper()->stepBy(-1);
        else
            QAccessibleWidget::doAction(action);
    }

private:
    Stepper *stepper() const { return static_cast<Stepper *>(widget()); }
};

// A button that stands for one of a set of exclusive choices (a filter of a list): a radio button, checked while
// its choice is the current one.
class ChoiceButtonAccessible : public QAccessibleWidget
{
public:
    explicit ChoiceButtonAccessible(QWidget *widget)
        : QAccessibleWidget(widget, QAccessible::RadioButton)
    {
    }

    QAccessible::State state() const override
    {
        QAccessible::State state = QAccessibleWidget::state();
        const auto *button = static_cast<const QAbstractButton *>(widget());
        state.checkable = true;
        state.checked = button->isChecked();
        return state;
    }

    QString text(QAccessible::Text kind) const override
    {
        if (kind == QAccessible::Name && widget()->accessibleName().isEmpty())
            return static_cast<const QAbstractButton *>(widget())->text();
        return QAccessibleWidget::text(kind);
    }

    QStringList actionNames() const override { return QStringList{pressAction()} + QAccessibleWidget::actionNames(); }

    void doAction(const QString &action) override
    {
        if (action == pressAction() && widget()->isEnabled())
            static_cast<QAbstractButton *>(widget())->click();
        else
            QAccessibleWidget::doAction(action);
    }
};

// A plain widget: an application window while it is a top-level window of its own, a pane (a filler when it has no
// name) once placed in one. Asked on every read, since the interface is made once and a widget built without a
// parent is a window until it is placed. A widget may name its role (a status bar, say) with the role property.
class PlainWidgetAccessible : public QAccessibleWidget
{
public:
    explicit PlainWidgetAccessible(QWidget *widget)
        : QAccessibleWidget(widget, QAccessible::Client)
    {
    }

    QAccessible::Role role() const override
    {
        const QWidget *plain = widget();
        if (plain->isWindow() && plain->windowType() == Qt::Window)
            return QAccessible::Window;
        bool ok = false;
        const int named = plain->property(accessibleRoleProperty).toInt(&ok);
        if (ok && named > 0)
            return static_cast<QAccessible::Role>(named);
        return plain->accessibleName().isEmpty() ? QAccessible::Client : QAccessible::Pane;
    }
};

QAccessibleInterface *kitFactory(const QString &className, QObject *object)
{
    if (!object || !object->isWidgetType())
        return nullptr;
    auto *widget = static_cast<QWidget *>(object);
    if (className == QLatin1String("quarnel::ToggleSwitch"))
        return new ToggleSwitchAccessible(widget);
    if (className == QLatin1String("quarnel::Stepper"))
        return new StepperAccessible(widget);
    if (className == QLatin1String("quarnel::ElidedLabel"))
        return new QAccessibleWidget(widget, QAccessible::StaticText);
    if (widget->property(choiceButtonProperty).toBool() && qobject_cast<QAbstractButton *>(widget))
        return new ChoiceButtonAccessible(widget);
    // Reached only when no class of the widget's own has an interface. Dialogs, menus and popups have their own
    // interfaces or window types. A plain frame would be a "border", which assistive tools take for a window: a
    // line is a separator, any other frame a pane.
    if (className == QLatin1String("QFrame")) {
        const QFrame::Shape shape = static_cast<QFrame *>(widget)->frameShape();
        if (shape == QFrame::HLine || shape == QFrame::VLine)
            return new QAccessibleWidget(widget, QAccessible::Separator);
        return new PlainWidgetAccessible(widget);
    }
    if (className == QLatin1String("QWidget"))
        return new PlainWidgetAccessible(widget);
    return nullptr;
}

} // namespace

void installKitAccessibility()
{
    static const bool installed = (QAccessible::installFactory(kitFactory), true);
    Q_UNUSED(installed);
}

} // namespace quarnel
