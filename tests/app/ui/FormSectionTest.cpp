/*
 * Builds settings forms from sections and rows and checks what the user sees and what a screen
 * reader is told. A form creates its sections, a section its rows, and a row takes over the
 * control it is given and lends it its title and description as accessible texts. Rows and
 * controls that are cleared or replaced are deleted, which the tests watch through QPointer.
 */
#include "app/ui/FormSection.h"

#include "app/ui/FormRow.h"
#include "app/ui/GroupedForm.h"
#include "app/ui/ToggleSwitch.h"
#include "tests/app/ui/KitTestSupport.h"

#include <QAccessible>
#include <QLabel>
#include <QPointer>

#include <gtest/gtest.h>

using namespace quarnel;

TEST(FormSection, HeaderFootnoteAndRows)
{
    GroupedForm form;
    FormSection *section = form.addSection(QStringLiteral("Locations"));
    section->setFooter(QStringLiteral("Folders that are scanned for projects."));
    auto *toggle = new ToggleSwitch;
    FormRow *row = section->addRow(QStringLiteral("Show in system tray"),
        QStringLiteral("See reclaimable space and start a scan from the system tray."),
        toggle);
    FormSection *untitled = form.addSection();
    untitled->addRow(new QLabel(QStringLiteral("x")));
    form.resize(600, 400);
    // The form has to be shown first, since isVisible() is false for every child of a window that
    // isn't.
    form.show();

    EXPECT_TRUE(section->headerLabel()->isVisible());
    EXPECT_EQ(section->headerLabel()->text(), QStringLiteral("Locations"));
    EXPECT_TRUE(section->footerLabel()->isVisible());
    EXPECT_FALSE(untitled->headerLabel()->isVisible()) << "an empty header takes no room";
    EXPECT_FALSE(untitled->footerLabel()->isVisible());
    EXPECT_EQ(section->rows(), QList<QWidget *>{row});
    EXPECT_EQ(row->control(), toggle);
    EXPECT_GT(toggle->geometry().left(), row->titleLabel()->geometry().left()) << "the control trails";

    // The switch says what it switches.
    QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(toggle);
    EXPECT_EQ(accessible->text(QAccessible::Name), QStringLiteral("Show in system tray"));
    EXPECT_EQ(toggle->accessibleDescription(),
        QStringLiteral("See reclaimable space and start a scan from the system tray."));
    // The accessible name follows later changes of the title, not just the title at the time the
    // control was added.
    row->setTitle(QStringLiteral("Dry run"));
    EXPECT_EQ(toggle->accessibleName(), QStringLiteral("Dry run"));

    // No event loop runs before the check, so the row has to be deleted at once and not by
    // deleteLater(). The plain pointer to it dangles afterwards.
    QPointer<QWidget> kept(row);
    section->clearRows();
    EXPECT_TRUE(section->rows().isEmpty());
    EXPECT_TRUE(kept.isNull()) << "cleared rows are deleted";
}

TEST(FormRow, KeepsAControlsOwnNameAndShowsTextsVerbatim)
{
    auto *toggle = new ToggleSwitch;
    // The name is set before the row gets the control, so the row finds one and has to leave it
    // alone.
    toggle->setAccessibleName(QStringLiteral("Node"));
    FormRow row(QStringLiteral("<b>Turn off</b> & on"), QString());
    row.setControl(toggle);
    EXPECT_EQ(toggle->accessibleName(), QStringLiteral("Node"));
    // With the default format a label would take the <b> for markup.
    EXPECT_EQ(row.titleLabel()->textFormat(), Qt::PlainText);
    // This row is never shown, so isVisible() would be false either way; isHidden() tells whether
    // the label itself was hidden.
    EXPECT_TRUE(row.descriptionLabel()->isHidden());
    row.setDescription(QStringLiteral("Help"));
    EXPECT_FALSE(row.descriptionLabel()->isHidden());

    // The row owns its control, so setting another deletes the first at once.
    QPointer<QWidget> replaced(toggle);
    row.setControl(new ToggleSwitch);
    EXPECT_TRUE(replaced.isNull());
}
