#pragma once

// moc (Qt 6.4) fails on <compare> and <concepts> when they are the first standard headers it reads; a Qt header read
// first avoids that. Keep this include first.
// clang-format off
#include <QWidget>
// clang-format on

#include "app/history/HistoryRows.h"
#include "core/base/Date.h"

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
class QModelIndex;
class QPushButton;
class QTreeView;

namespace quarnel
{

class AppModel;
class CoalescedRefresh;
class ContentUnavailableView;
class HistoryTreeModel;
class LogWarningBanner;
class SegmentedControl;
class Spinner;
class WindowRouter;
class Workspace;

/// The Cleanup History window: everything Quarnel moved to the Trash, as the cleanup log records it, whether each
/// item is still there, and the way to select items in the Trash in the file manager for its Put Back. Nothing is
/// restored or deleted here, and nothing from the log is ever opened or run: its paths are only selected or
/// revealed.
///
/// The rows are rebuilt from the model's history (one lstat per record) whenever the history, the cleaning flag or
/// a warning changes, the filter, search, sort, selection or expansion changes, the window becomes active, or
/// something comes or goes in the Trash's files folder; one rebuild per event-loop turn. Escape clears the search
/// field first, then closes the window.
class HistoryView : public QWidget
{
    Q_OBJECT

public:
    /// `workspace` selects the items in the file manager (null: nothing is shown); `now` gives the time the
    /// Cleaned texts are relative to (empty: the real clock). The router opens "feedback" from the banners.
    HistoryView(AppModel &model,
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

    /// Selects in the file manager the Trash paths of those rows whose items are in the Trash now.
    void showInTrash(const std::vector<const HistoryRow *> &rows);

    /// The folders watched for changes in the Trash.
    QStringList watchedFolders() const;

protected:
    bool event(QEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void placeGroupButton();
    void dropHiddenSelection();
    QWidget *makeHeader();
    QWidget *makeSearchBar();
    QWidget *makeFooter();
    void configureTable();

    void refresh();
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

    AppModel &m_model;
    WindowRouter &m_router;
    Workspace *m_workspace;
    std::function<Date()> m_now;
    HistoryViewState m_state;
    /// A copy of the model's history, taken when it changed; the rows point into it.
    std::shared_ptr<const std::vector<CleanupRecord>> m_history;
    bool m_historyChanged = true;
    std::optional<std::vector<std::string>> m_historyIDs;
    /// Set while the view puts its own state on the table.
    bool m_applying = false;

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
    QPushButton *m_showInTrash = nullptr;
    /// The current group row's "Show in Trash" as a real button over the drawn one, so that Tab reaches it and
    /// assistive tools name it; hidden while the current row is no group with items in the Trash.
    QPushButton *m_groupShowInTrash = nullptr;
};

} // namespace quarnel
