// Cleanup History's rows as a two-level item model.
#pragma once

#include "app/history/HistoryRows.h"
#include "core/base/Date.h"

#include <QAbstractItemModel>

#include <memory>
#include <thread>
#include <vector>

namespace quarnel
{

/// The Cleanup History table's rows as a two-level tree: top-level rows, and the children of group rows. The rows
/// are set whole after each rebuild; a rebuild that keeps every row id in its place only changes data (every top-level
/// row, and the children of the groups whose children show something new), one that keeps the same rows in another
/// order moves them, so selection, expansion and scroll survive both.
class HistoryTreeModel : public QAbstractItemModel
{
    Q_OBJECT

public:
    enum Column {
        cleanedColumn,
        itemColumn,
        projectColumn,
        sizeColumn,
        statusColumn,
        columnCount_,
    };

    enum Role {
        /// The row's id (QString).
        rowIDRole = Qt::UserRole + 1,
        /// The state of an item row, or the one state all children of a group share (int of
        /// `CleanupRecord::State`); invalid otherwise. Status column.
        stateRole,
        /// A group row's children in the Trash (int); 0 for item rows. Item column.
        trashCountRole,
        /// True for group rows with children.
        isGroupRole,
    };

    /// How the last `setRows` reached the view.
    enum class Update {
        dataOnly,
        moved,
        reset,
    };

    explicit HistoryTreeModel(QObject *parent = nullptr);
    ~HistoryTreeModel() override;

    /// Replaces the rows; the Cleaned texts are relative to `now`. `history` holds the records the rows point to,
    /// kept as long as the rows.
    Update setRows(std::vector<HistoryRow> rows, Date now, std::shared_ptr<const std::vector<CleanupRecord>> history);

    const std::vector<HistoryRow> &rows() const { return m_rows; }

    /// The row at `index`; null for an invalid index.
    const HistoryRow *row(const QModelIndex &index) const;

    /// The index (column 0) of the row with `id`; invalid when no row has it.
    QModelIndex indexOf(const std::string &id) const;

    /// The field each column sorts by.
    static HistorySortField sortField(int column);
    static int columnOf(HistorySortField field);

    QModelIndex index(int row, int column, const QModelIndex &parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex &child) const override;
    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

private:
    QString displayText(const HistoryRow &row, int column) const;
    /// The first cell's accessible text: every shown text of the row, joined.
    QString rowSummary(const HistoryRow &row) const;
    QVariant toolTip(const HistoryRow &row, int column) const;
    /// Frees replaced rows and the history they point into on `m_disposal`; joined before the next and at the end.
    void dispose(std::vector<HistoryRow> rows, std::shared_ptr<const std::vector<CleanupRecord>> history);

    std::vector<HistoryRow> m_rows;
    std::shared_ptr<const std::vector<CleanupRecord>> m_history;
    Date m_now;
    std::jthread m_disposal;
};

} // namespace quarnel
