/*
 * Builds a sort submenu from a table's current sort state and opens it at the end of a context
 * menu. The entries call back into the table through the functions in the choices; nothing here
 * sorts. The handlers hold copies of the choices, so they compare against the state at building
 * time and the menu has to be built anew for each opening.
 */
#include "app/ui/SortMenu.h"

#include <QActionGroup>
#include <QMenu>

namespace quarnel
{

QMenu *makeSortMenu(const SortChoices &choices, QWidget *parent)
{
    auto *menu = new QMenu(QStringLiteral("Sort By"), parent);
    menu->setObjectName(choices.objectName);
    auto *columns = new QActionGroup(menu);
    for (int column = 0; column < choices.columns.size(); ++column) {
        // The column first, as a header click puts it; chosen again, it keeps its direction.
        QAction *action = menu->addAction(choices.columns[column], menu, [choices, column] {
            if (column != choices.current && choices.sortByColumn)
                choices.sortByColumn(column);
        });
        action->setCheckable(true);
        action->setChecked(column == choices.current);
        columns->addAction(action);
    }
    menu->addSeparator();
    auto *directions = new QActionGroup(menu);
    for (const bool descending : {false, true}) {
        QAction *action = menu->addAction(
            descending ? QStringLiteral("Descending") : QStringLiteral("Ascending"), menu, [choices, descending] {
                if (descending != choices.descending && choices.sortInDirection)
                    choices.sortInDirection(descending);
            });
        action->setCheckable(true);
        action->setChecked(descending == choices.descending);
        directions->addAction(action);
    }
    return menu;
}

void popUpWithSortMenu(QMenu *menu, const SortChoices &choices, QWidget *parent, QPoint global)
{
    if (!menu)
        menu = new QMenu(parent);
    else
        menu->addSeparator();
    menu->addMenu(makeSortMenu(choices, menu));
    // popup() returns at once, so the menu has to outlive this call and delete itself on closing.
    // The sort menu is its child and goes with it.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(global);
}

} // namespace quarnel
