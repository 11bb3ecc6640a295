// The "Sort By" menu a table's context menu ends with, for the keyboard as the header is for the mouse.
#pragma once

#include <QPoint>
#include <QStringList>

#include <functional>

class QMenu;
class QWidget;

namespace quarnel
{

/// What a table's sort is and how to change it, as its header does.
struct SortChoices {
    /// The menu's object name.
    QString objectName;
    /// The sortable columns' titles, in their order.
    QStringList columns;
    /// The index in `columns` of the column sorted first, and its direction.
    int current = 0;
    bool descending = false;
    /// A column chosen (an index in `columns`), a direction chosen; each called only when it differs from the
    /// current one.
    std::function<void(int column)> sortByColumn;
    std::function<void(bool descending)> sortInDirection;
};

/// "Sort By": a checkable entry for each column, the current one checked, then Ascending and Descending.
QMenu *makeSortMenu(const SortChoices &choices, QWidget *parent);

/// Opens a table's context menu at `global`: `menu` (a new one when null, owned by `parent`) with the sort menu after
/// it, deleted once closed.
void popUpWithSortMenu(QMenu *menu, const SortChoices &choices, QWidget *parent, QPoint global);

} // namespace quarnel
