#include "app/ui/GroupedForm.h"

#include "app/ui/FormSection.h"

#include <QVBoxLayout>

namespace quarnel
{

GroupedForm::GroupedForm(QWidget *parent)
    : QScrollArea(parent)
{
    setFrameShape(QFrame::NoFrame);
    // The form's controls take the focus; the area around them is no stop of its own.
    setFocusPolicy(Qt::NoFocus);
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("groupedFormContent"));
    m_column = new QVBoxLayout(content);
    m_column->setContentsMargins(20, 20, 20, 20);
    m_column->setSpacing(20);
    m_column->addStretch(1);
    setWidget(content);
    // The form sits on the window's colour, not on the base colour of a scrolling view.
    viewport()->setBackgroundRole(QPalette::Window);
    content->setBackgroundRole(QPalette::Window);
}

FormSection *GroupedForm::addSection(FormSection *section)
{
    m_column->insertWidget(m_column->count() - 1, section);
    return section;
}

FormSection *GroupedForm::addSection(const QString &header)
{
    return addSection(new FormSection(header));
}

} // namespace quarnel
