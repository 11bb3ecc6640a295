#pragma once

#include <QWidget>

#include <cstdint>
#include <optional>

class QLabel;
class QLineEdit;

namespace quarnel
{

class Stepper;

/// A number of days: a short text field, a stepper within 1…365, and "day" or "days". The field changes nothing
/// while the user types; when the edit is committed (Return, or focus leaving the field) its text is parsed as a
/// whole number in the default locale and `committed` reports it, unranged (the owner's setter clamps). A text that
/// does not parse reports nothing. Either way the owner shows the stored value again with `showValue`. The stepper
/// reports the value one up or down, never outside 1…365. The field is the one focus stop: Up and Down in it step
/// the value as the stepper's arrows do (after committing what was typed), and the stepper takes clicks only.
class DaysField : public QWidget
{
    Q_OBJECT

public:
    /// `label` names the field and the stepper for assistive tools (the row shows it).
    explicit DaysField(const QString &label, QWidget *parent = nullptr);

    /// Shows the stored value, replacing whatever the user typed.
    void showValue(std::int64_t days);

    /// The number a committed text stands for in the default locale; absent when it is none.
    static std::optional<std::int64_t> parse(const QString &text);

    QLineEdit *textField() const { return m_field; }

    Stepper *stepper() const { return m_stepper; }

    QLabel *unitLabel() const { return m_unit; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

signals:
    /// The user committed a number (from the field, or a step of the stepper).
    void committed(std::int64_t days);

private:
    void commitText();

    QLineEdit *m_field;
    Stepper *m_stepper;
    QLabel *m_unit;
    std::int64_t m_shown = 0;
};

} // namespace quarnel
