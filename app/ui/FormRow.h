#pragma once

#include <QWidget>

class QHBoxLayout;
class QLabel;

namespace quarnel
{

/// One row of a grouped form: a title with an optional description under it (caption, secondary) on the leading
/// side, and an optional control on the trailing side (a switch, a pop-up, a button, a day field). Both texts are
/// verbatim and wrap. A control without an accessible name of its own takes the title, and the description as its
/// accessible description, so that a switch says what it switches.
class FormRow : public QWidget
{
    Q_OBJECT

public:
    explicit FormRow(const QString &title, const QString &description = QString(), QWidget *parent = nullptr);

    void setTitle(const QString &title);

    /// An empty description hides it.
    void setDescription(const QString &description);

    /// Puts `control` on the trailing side (replacing an earlier one, which is deleted); the row owns it.
    void setControl(QWidget *control);

    QWidget *control() const { return m_control; }

    QLabel *titleLabel() const { return m_title; }

    QLabel *descriptionLabel() const { return m_description; }

private:
    void nameControl();

    QLabel *m_title;
    QLabel *m_description;
    QHBoxLayout *m_layout;
    QWidget *m_control = nullptr;
};

} // namespace quarnel
