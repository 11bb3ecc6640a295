/*
 * Lets the user edit a day count by typing or stepping, without ever storing the result itself.
 * Typed text goes through `commitText` and `parse`, steps go through the stepper, and both end in
 * the `committed` signal. The owner is expected to answer with `showValue`, which brings the text,
 * stepper and unit back in line with `m_shown`.
 */
#include "app/settings/DaysField.h"

#include "app/ui/DynamicColor.h"
#include "app/ui/SemanticColor.h"
#include "app/ui/Stepper.h"
#include "core/rules/ActivitySettings.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>

namespace quarnel
{

DaysField::DaysField(const QString &label, QWidget *parent)
    : QWidget(parent)
    , m_field(new QLineEdit(this))
    , m_stepper(new Stepper(this))
    , m_unit(new QLabel(this))
{
    m_field->setObjectName(QStringLiteral("daysText"));
    m_field->setAccessibleName(label);
    m_field->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_field->setFixedWidth(48);
    m_field->installEventFilter(this);

    m_stepper->setObjectName(QStringLiteral("daysStepper"));
    m_stepper->setAccessibleName(label);
    // The event filter on the text field supplies the arrow keys, so the stepper needs no focus of
    // its own.
    m_stepper->setFocusPolicy(Qt::NoFocus);
    m_stepper->setRange(static_cast<int>(ActivitySettings::dayRange.lowerBound),
        static_cast<int>(ActivitySettings::dayRange.upperBound));

    m_unit->setObjectName(QStringLiteral("daysUnit"));
    m_unit->setFixedWidth(32);
    m_unit->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    setForegroundColor(m_unit, SemanticColor::secondary);

    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);
    row->addWidget(m_field);
    row->addWidget(m_stepper);
    row->addWidget(m_unit);

    connect(m_field, &QLineEdit::editingFinished, this, &DaysField::commitText);
    connect(m_stepper, &Stepper::stepped, this, [this](int value) {
        emit committed(value);
    });
}

void DaysField::showValue(std::int64_t days)
{
    m_shown = days;
    const QString text = QLocale().toString(static_cast<qlonglong>(days));
    // `setText` moves the cursor and drops the selection and undo history, so an unchanged text is
    // left alone.
    if (m_field->text() != text)
        m_field->setText(text);
    m_stepper->setValue(static_cast<int>(days));
    m_unit->setText(days == 1 ? QStringLiteral("day") : QStringLiteral("days"));
}

std::optional<std::int64_t> DaysField::parse(const QString &text)
{
    bool ok = false;
    // Parsed as a 64-bit number so that a huge count still clamps to the range instead of being refused.
    const qlonglong value = QLocale().toLongLong(text.trimmed(), &ok);
    if (!ok)
        return std::nullopt;
    return static_cast<std::int64_t>(value);
}

bool DaysField::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_field && event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        const int step = key->key() == Qt::Key_Up ? 1 : key->key() == Qt::Key_Down ? -1 : 0;
        // Arrow keys on the numeric keypad carry the keypad modifier, so it is ignored here.
        // Combinations such as Shift+Up go on to the line edit.
        if (step != 0 && (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
            // A typed number counts first, so that Up after typing 30 gives 31, not the stored value plus one.
            if (m_field->text() != QLocale().toString(static_cast<qlonglong>(m_shown)))
                commitText();
            // The stepper must already hold the typed number here. That works when the owner
            // answers `committed` with `showValue` during the emit.
            m_stepper->stepBy(step);
            m_field->selectAll();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void DaysField::commitText()
{
    const std::optional<std::int64_t> days = parse(m_field->text());
    // The number goes out unranged: "400" is reported as 400. A text like "abc" reports nothing
    // and is replaced below.
    if (days)
        emit committed(*days);
    // The stored value again, whether or not it changed; the owner's refresh may show a newer one.
    showValue(m_shown);
}

} // namespace quarnel
