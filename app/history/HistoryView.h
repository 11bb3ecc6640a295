// The Cleanup History window.
#pragma once

#include "app/history/HistoryRows.h"
#include "core/base/Date.h"
#include "core/cleanup/PutBack.h"

#include <QAccessible>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

class QFileSystemWatcher;
class QLabel;
class QLineEdit;
class QMenu;
class QMessageBox;
class QModelIndex;
class QPushButton;
class QTreeView;

namespace quarnel
{

struct SortChoices;

class CleanupModel;
class DesktopActions;
class ProblemReportModel;
class HistoryModel;
class CoalescedRefresh;
class ContentUnavailableView;
class HistoryTreeModel;
class LogWarningBanner;
class SegmentedControl;
class Spinner;
class WindowRouter;
class Workspace;

/// The Cleanup History window: everything Quarnel moved to the Trash, as the cleanup log records it, whether each
/// item is still there, Put Back of the items still there (the model moves them back to where they were), and the
/// way to show them in the file manager's Trash for its Restore. Nothing is deleted here, and nothing from the log
/// is ever opened or run: its paths are only moved back from the Trash, selected or revealed.
///
/// The rows are rebuilt from the model's history and the states it found in the Trash, without touching the disk,
/// whenever the history or its states change, the filter, search or sort changes, or the window becomes active; a
/// change of the selection, the expansion, the cleaning flag or a warning refreshes the rest of the window and keeps
/// the rows. One refresh per event-loop turn. When something comes or goes in
/// the Trash's files folder, or the window becomes active, the model is asked to look at the Trash again. Escape clears
/// the search field first, then closes the window.
class HistoryView : public QWidget
{
    Q_OBJECT

public:
    /// `workspace` selects the items in the file manager (null: nothing is shown); `now` gives the time the
    /// Cleaned texts are relative to (empty: the real clock). The router opens "feedback" from the banners.
    HistoryView(HistoryModel &historyModel,
        CleanupModel &cleanupModel,
        ProblemReportModel &problemReportModel,
        DesktopActions &desktopActions,
        WindowRouter &router,
        Workspace *workspace,
        std::function<Date()> now = {},
        QWidget *parent = nullptr);
    ~HistoryView() override;

    const HistoryViewState &viewState() const { return m_state; }

    /// The table's top-level rows of the last rebuild.
    const std::vector<HistoryRow> &displayedRows() const;

    HistoryTreeModel *treeModel() const { return m_treeModel; }

    QTreeView *table() const { return m_table; }

    /// Rebuilds now when a rebuild is pending.
    void refreshNow();

    void setFilter(HistoryFilter filter);
    void setSearchText(const QString &text);
    /// A click on the header of `column`.
    void clickHeader(int column);
    /// Selects exactly these row ids, as the user would.
    void setSelection(const std::set<std::string> &ids);

    /// The row ids a context menu opened on `clicked` acts on: the whole selection when the row is part of it, else
    /// that row alone; none outside the rows.
    std::set<std::string> contextMenuIDs(const QModelIndex &clicked) const;

    /// The context menu for the rows `ids`; null when it would be empty.
    QMenu *makeContextMenu(const std::set<std::string> &ids, QWidget *parent);

    /// The "Sort By" menu of the table's context menu: the column that sorts first and its direction, as the header
    /// sorts.
    QMenu *makeSortMenu(QWidget *parent);

    /// Shows in the file manager's Trash the Trash paths of those rows whose items are in the Trash now.
    void showInTrash(const std::vector<const HistoryRow *> &rows);

    /// Asks the model to put back the items of those rows that are in the Trash now.
    void putBack(const std::vector<const HistoryRow *> &rows);

    /// The alert that tells which items of a finished Put Back stayed in the Trash and why; null when every item
    /// went back. Window-modal to `parent`, deleted when closed, not yet open.
    static QMessageBox *makePutBackAlert(const std::vector<PutBack::Outcome> &outcomes, QWidget *parent);

    /// The folders watched for changes in the Trash.
    QStringList watchedFolders() const;

protected:
    bool event(QEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    /// Narrows the project and size columns, down to their least widths, while a group row's cell lacks room.
    void keepGroupRowsWhole();
    /// The sort as it stands and how the header changes it, for the "Sort By" menu.
    SortChoices sortChoices();
    void placeGroupButton();
    void dropHiddenSelection();
    QWidget *makeHeader();
    QWidget *makeSearchBar();
    QWidget *makeFooter();
    void configureTable();

    void refresh();
    /// Marks the rows stale (the history, its states, the filter, search or sort, or the time changed) and
    /// schedules a refresh.
    void scheduleRows();
    /// Builds the rows from the model's history and states and puts them on the table.
    void rebuildRows();
    void updateHeader(const std::vector<HistoryRow> &itemRows);
    void updateBanners();
    void updateEmptyState();
    void updateFooter();
    /// Puts the view state's selection and expansion on the table, without hearing them back.
    void applySelectionAndExpansion();
    void takeSelectionFromTable();
    void takeExpansion(const QModelIndex &index, bool expanded);
    void showRecordsInTrash(const std::vector<CleanupRecord> &records);
    void watchTrash();
    void updateSortIndicator();
    /// Tells assistive tools of the row the keyboard is on: that it has the focus, or that its text changed.
    void announceCurrentRow(QAccessible::Event type);
    /// Tells assistive tools when the text of the row the keyboard is on changed since the last refresh.
    void announceCurrentRowChange();

    HistoryModel &m_historyModel;
    CleanupModel &m_cleanupModel;
    ProblemReportModel &m_problemReportModel;
    DesktopActions &m_desktopActions;
    WindowRouter &m_router;
    Workspace *m_workspace;
    std::function<Date()> m_now;
    HistoryViewState m_state;
    /// The model's history as of the last rebuild, shared with the model; the rows point into it.
    std::shared_ptr<const std::vector<CleanupRecord>> m_history;
    bool m_historyChanged = true;
    bool m_rowsStale = true;
    /// The history whose ids the selection was last held to; null before the first rebuild.
    std::shared_ptr<const std::vector<CleanupRecord>> m_checkedHistory;
    /// The item rows' texts, kept from one rebuild to the next.
    HistoryRowCache m_rowCache;
    /// Set while the view puts its own state on the table.
    bool m_applying = false;
    /// Set while the rows or their expansion change all at once: the group buttons are placed once, afterwards.
    bool m_deferGroupButton = false;
    bool m_groupButtonPending = false;
    /// The row the keyboard is on and its first cell's accessible text, as last refreshed.
    std::string m_announcedRowID;
    QString m_announcedRowText;

    CoalescedRefresh *m_refresh;
    QFileSystemWatcher *m_trashWatcher;
    QLineEdit *m_search = nullptr;
    QLabel *m_reclaimedValue = nullptr;
    QLabel *m_reclaimedCaption = nullptr;
    QLabel *m_trashValue = nullptr;
    QLabel *m_trashCaption = nullptr;
    SegmentedControl *m_filter = nullptr;
    LogWarningBanner *m_writeBanner = nullptr;
    LogWarningBanner *m_readBanner = nullptr;
    QTreeView *m_table = nullptr;
    HistoryTreeModel *m_treeModel = nullptr;
    ContentUnavailableView *m_emptyState = nullptr;
    Spinner *m_spinner = nullptr;
    QLabel *m_selectionText = nullptr;
    QPushButton *m_putBack = nullptr;
    QPushButton *m_showInTrash = nullptr;
    /// The current group row's "Show in Trash" as a real button over the drawn one, so that Tab reaches it and
    /// assistive tools name it; hidden while the current row is no group with items in the Trash.
    QPushButton *m_groupShowInTrash = nullptr;
    QPushButton *m_groupPutBack = nullptr;
};

} // namespace quarnel
