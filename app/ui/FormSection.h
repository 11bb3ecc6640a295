#pragma once

#include <QList>
#include <QWidget>

class QLabel;
class QVBoxLayout;

namespace quarnel
{

class FormRow;

/// One section of a grouped form, as the Settings panes show them: an optional header above a rounded box of rows
/// divided by hairlines, and an optional footnote under the box. Rows are any widgets; `FormRow` gives the usual
/// title, description and control. Header and footnote are verbatim text.
class FormSection : public QWidget
{
    Q_OBJECT

public:
    explicit FormSection(const QString &header = QString(), QWidget *parent = nullptr);

    /// An empty text hides the header.
    void setHeader(const QString &header);

    /// An empty text hides the footnote.
    void setFooter(const QString &footer);

    /// Appends a row; the section owns it. Hidden rows take no room and get no divider.
    void addRow(QWidget *row);

    /// A `FormRow` with this title, description and control, appended.
    FormRow *addRow(const QString &title, const QString &description = QString(), QWidget *control = nullptr);

    /// Deletes every row (for a view that builds its rows again on refresh).
    void clearRows();

    QList<QWidget *> rows() const;

    QLabel *headerLabel() const { return m_header; }

    QLabel *footerLabel() const { return m_footer; }

private:
    class Box;

    QLabel *m_header;
    Box *m_box;
    QVBoxLayout *m_rows;
    QLabel *m_footer;
};

} // namespace quarnel
