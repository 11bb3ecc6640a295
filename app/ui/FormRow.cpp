/*
 * Lays out two wrapping labels in a column that takes the spare width, with one replaceable
 * control after them. The row keeps the control's accessible name in step with its texts:
 * setControl decides once whether the control needs a name, and each later change of title or
 * description runs nameControl again.
 */
#include "app/ui/FormRow.h"

#include "app/ui/AppFont.h"
#include "app/ui/DynamicColor.h"
#include "app/ui/TextSafety.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace quarnel
{

FormRow::FormRow(const QString &title, const QString &description, QWidget *parent)
    : QWidget(parent)
    , m_title(makePlainLabel(title, this))
    , m_description(makePlainLabel(description, this))
    , m_layout(new QHBoxLayout(this))
{
    m_title->setObjectName(QStringLiteral("formRowTitle"));
    m_title->setWordWrap(true);
    m_description->setObjectName(QStringLiteral("formRowDescription"));
    m_description->setWordWrap(true);
    m_description->setFont(AppFont::caption());
    m_description->setVisible(!description.isEmpty());
    setForegroundColor(m_description, SemanticColor::secondary);

    auto *texts = new QVBoxLayout;
    texts->setContentsMargins(0, 0, 0, 0);
    texts->setSpacing(2);
    texts->addWidget(m_title);
    texts->addWidget(m_description);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(12);
    m_layout->addLayout(texts, 1);
}

void FormRow::setTitle(const QString &title)
{
    setPlainLabelText(m_title, title);
    nameControl();
}

void FormRow::setDescription(const QString &description)
{
    setPlainLabelText(m_description, description);
    m_description->setVisible(!description.isEmpty());
    nameControl();
}

void FormRow::setControl(QWidget *control)
{
    // Setting the same control again must stop here, since the delete below would destroy the very
    // widget being placed.
    if (m_control == control)
        return;
    delete m_control;
    m_control = control;
    if (!control)
        return;
    // Recorded before nameControl fills the name in: afterwards it is no longer empty, and a later
    // title change could not tell the row's name from the control's own.
    control->setProperty("quarnelNamedByRow", control->accessibleName().isEmpty());
    m_layout->addWidget(control, 0, Qt::AlignVCenter);
    nameControl();
}

void FormRow::nameControl()
{
    if (!m_control || !m_control->property("quarnelNamedByRow").toBool())
        return;
    m_control->setAccessibleName(m_title->text());
    m_control->setAccessibleDescription(m_description->text());
}

} // namespace quarnel
