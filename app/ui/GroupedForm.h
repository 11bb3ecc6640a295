#pragma once

#include <QScrollArea>

class QVBoxLayout;

namespace quarnel
{

class FormSection;

/// A Settings pane's form: its sections one under the other in a column that scrolls vertically when the pane is
/// too short, on the window's background.
class GroupedForm : public QScrollArea
{
    Q_OBJECT

public:
    explicit GroupedForm(QWidget *parent = nullptr);

    /// Appends a section (the form owns it).
    FormSection *addSection(FormSection *section);

    /// A new section with this header, appended.
    FormSection *addSection(const QString &header = QString());

    QWidget *content() const { return widget(); }

private:
    QVBoxLayout *m_column;
};

} // namespace quarnel
