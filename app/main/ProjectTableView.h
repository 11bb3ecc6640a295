// The main window's project table.
#pragma once

#include "app/main/ProjectTableModel.h"
#include "app/model/ScanState.h"
#include "core/base/Date.h"

#include <QTableView>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <string>
#include <vector>

class QAccessibleInterface;
class QMenu;

namespace quarnel
{

struct SortChoices;

class BrowseModel;
class CleanupModel;
class DesktopActions;
class LocationsModel;
class ScansModel;
class CoalescedRefresh;
class ContentUnavailableView;

/// The main window's project table: one row per visible project with its check box, name and path, ecosystems,
/// status, last activity, size and reclaimable size, sorted by its own comparators (reclaimable, largest first, at
/// the start; a header click puts its column first). Its row selection is the model's focused project; Escape clears
/// it. Every refresh keeps the focused row, the check states, the scroll position and the keyboard focus. GUI thread
/// only.
class ProjectTableView : public QTableView
{
    Q_OBJECT

public:
    /// Column widths: minimum, ideal, maximum.
    struct ColumnWidth {
        int minimum;
        int ideal;
        int maximum;
    };

    static ColumnWidth columnWidth(ProjectTableModel::Column column);

    /// The width the table needs for every column at its least width, with its frame and vertical scroll bar.
    int minimumTableWidth() const;

    /// The column widths for a viewport `available` px wide, given the widths the user dragged (0: none; indexed by
    /// column). Without room the columns shrink to their minimums one after the other (Project, Type, Status,
    /// Reclaimable, Size, Last Activity), those the user sized last; with room to spare the others widen towards their
    /// maxima and the Project column takes the rest.
    static std::vector<int> fittedWidths(int available, const std::vector<int> &userWidths);

    /// The symbol of the check box for a state: "square", "minus.square.fill" or "checkmark.square.fill".
    static QString checkSymbol(BrowseModel::CheckState state);

    explicit ProjectTableView(LocationsModel &locationsModel,
        BrowseModel &browseModel,
        ScansModel &scansModel,
        CleanupModel &cleanupModel,
        DesktopActions &desktopActions,
        std::function<Date()> now,
        QWidget *parent = nullptr);
    ~ProjectTableView() override;

    ProjectTableModel *tableModel() const { return m_tableModel; }

    /// The empty state shown over the table; hidden while there are rows or a scan runs.
    ContentUnavailableView *emptyState() const { return m_emptyState; }

    /// Runs a pending refresh now.
    void flushRefresh();

    /// The context menu for the row at `row` (-1: outside the rows); null when it would have no items. The caller
    /// owns it.
    QMenu *makeContextMenu(int row);

    /// The "Sort By" menu of the context menu: the column that sorts first and its direction, as the header sorts.
    QMenu *makeSortMenu(QWidget *parent);

    /// Sorts as a click on the header of `column` does.
    void sortBy(ProjectTableModel::Column column);

    /// The frame around the keyboard's row on `under`: the accent, at the contrast of graphics there.
    static QColor focusRowColor(const QPalette &palette, const QColor &under);

    /// What the check box of `row` does: toggles the project and, when something is selected afterwards, clears the
    /// focus so that the inspector shows the selection.
    void toggleCheck(int row);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    QModelIndex moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void currentChanged(const QModelIndex &current, const QModelIndex &previous) override;
    void selectionChanged(const QItemSelection &selected, const QItemSelection &deselected) override;

private:
    /// The sort as it stands and how the header changes it, for the "Sort By" menu.
    SortChoices sortChoices();
    void setUpTable();
    void buildHeader();
    void watchModel();
    void setUpSpinner();
    void refreshRows();
    void refreshChecks();
    void syncSelection();
    void updateEmptyState();
    /// Why the policy refuses every location, when it does (then a scan has nothing to scan); empty otherwise.
    QString refusedLocationsReasons() const;
    void updateSpinner();
    void fitColumns();
    void showContextMenu(const QPoint &position);
    QAccessibleInterface *accessibleCell(const QModelIndex &index);
    /// Tells assistive tools that the keyboard is on the current cell.
    void announceCurrent();

    LocationsModel &m_locationsModel;
    BrowseModel &m_browseModel;
    ScansModel &m_scansModel;
    CleanupModel &m_cleanupModel;
    DesktopActions &m_desktopActions;
    ProjectTableModel *m_tableModel;
    ContentUnavailableView *m_emptyState;
    CoalescedRefresh *m_rowsRefresh;
    /// Whether a scan ran when the rows last heard of the scan state.
    ScanState::Kind m_rowsScanKind;
    CoalescedRefresh *m_checksRefresh;
    CoalescedRefresh *m_focusRefresh;
    QTimer m_spinnerTimer;
    int m_spinnerStep = 0;
    /// Set while the view changes its own selection, so that nothing is written back into the model.
    bool m_syncing = false;
    /// Space changed the keyboard row's check: the next refresh of the checks says its new state.
    bool m_announceCheck = false;
    /// A press on a check box: its release toggles it.
    int m_pressedCheckRow = -1;
    /// The project of the current (keyboard) row, kept by path across reloads.
    std::string m_currentPath;
    /// The widths the user dragged, by column (0: not dragged); they survive every later fit.
    std::vector<int> m_userWidths = std::vector<int>(ProjectTableModel::columnCount_, 0);
    /// Set while the view sizes its own columns, so that only the user's drags count as theirs.
    bool m_fitting = false;
};

} // namespace quarnel
