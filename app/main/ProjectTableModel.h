// The project table's rows and cells.
#pragma once

#include "app/model/BrowseModel.h"
#include "core/base/Date.h"

#include <QAbstractTableModel>
#include <QCollatorSortKey>
#include <QString>

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace quarnel
{

class LocationsModel;
class ScansModel;

/// The rows of the project table: one per visible project (`BrowseModel::visibleProjectIndices`), sorted by the
/// table's own comparators. Rows hold the project's position in `knownProjects()` and the values the sort needs; the
/// texts are made when a cell asks for them. GUI thread only.
class ProjectTableModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    enum Column {
        checkColumn,
        projectColumn,
        typeColumn,
        statusColumn,
        lastActivityColumn,
        sizeColumn,
        reclaimableColumn,
        columnCount_,
    };

    enum Role {
        /// The project's path (a QString), for selection and menus.
        pathRole = Qt::UserRole + 1,
        /// The project path with the home folder as "~".
        tildePathRole,
        /// `BrowseModel::CheckState` as an int.
        checkRole,
        /// Every artifact is sized (bool).
        fullySizedRole,
        /// Shared bytes in enabled categories (qlonglong).
        sharedRole,
        /// `ActivityStatus` as an int.
        statusRole,
    };

    /// One comparator of the sort order: a column and its direction.
    struct SortKey {
        Column column;
        Qt::SortOrder order;

        bool operator==(const SortKey &) const = default;
    };

    /// What one row holds: the values of `ProjectRow` that the sort and the cells need.
    struct Row {
        /// The project's position in `knownProjects()` at the last reload.
        std::size_t index = 0;
        /// Absent: no date (sorts as the oldest).
        std::optional<Date> lastActivity;
        std::int64_t totalBytes = 0;
        std::int64_t reclaimable = 0;
        std::int64_t shared = 0;
        ActivityStatus status = ActivityStatus::inactive;
        bool fullySized = true;
    };

    /// `now` gives the date activity statuses and relative dates are judged against.
    ProjectTableModel(LocationsModel &locationsModel,
        BrowseModel &browseModel,
        ScansModel &scansModel,
        std::function<Date()> now,
        QObject *parent = nullptr);

    /// Rebuilds and sorts the rows from the model's current state.
    void reload();

    /// Tells the views that check states changed (nothing else did).
    void checksChanged();

    /// Tells the views that the Reclaimable cells should repaint (the spinner turns).
    void reclaimableChanged();

    const std::vector<SortKey> &sortOrder() const { return m_sortOrder; }

    /// A header click: the column's comparator becomes the first (ascending when new), or flips when it is first
    /// already; the earlier comparators stay behind it. The check column sorts nothing.
    void clickHeader(Column column);

    void setSortOrder(std::vector<SortKey> order);

    /// The row showing `path`; -1 when none does. Linear in the rows.
    int rowOf(const std::string &path) const;

    /// The project of a row, read from the model now; null when the row is gone or the known projects changed since
    /// the last reload (the refresh that follows within the event-loop turn brings the rows back).
    const Project *projectAt(int row) const;

    const Row &rowAt(int row) const { return m_rows[static_cast<std::size_t>(row)]; }

    /// The Type column's sort key: "Unsupported" for unsupported-only projects, else the short names of the
    /// significant ecosystems ("Flutter" for a Flutter dart project) joined with ", ".
    static QString typesText(const Project &project, double minorFraction);

    /// The help of a Last Activity cell: "Last file change" or "Last Git activity", ": ", the long date and short
    /// time; empty without a date.
    static QString lastActivityHelp(const Project &project, ActivitySource source);

    /// The help of a Reclaimable cell: how much more is shared, or empty when nothing is.
    static QString sharedHelp(std::int64_t shared);

    /// What a row is, as assistive tools say it where the keyboard lands: "web, 12 KB reclaimable, Inactive, not
    /// checked" (the size left out while it is not known), its check state last.
    QString rowSummary(int row) const;

    /// The row's check state in words: "checked", "not checked" or "partly checked".
    QString checkStateText(int row) const;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    /// The check column's cells are checkable, their state the project's (`Qt::CheckStateRole`).
    Qt::ItemFlags flags(const QModelIndex &index) const override;

private:
    void sortRows();
    const QCollatorSortKey &nameKey(const Row &row);
    const QCollatorSortKey &typesKey(const Row &row);

    LocationsModel &m_locationsModel;
    BrowseModel &m_browseModel;
    std::function<Date()> m_now;
    ScansModel &m_scansModel;
    std::vector<Row> m_rows;
    /// The known projects changed after the last reload: the rows' positions no longer hold.
    bool m_stale = false;
    std::vector<SortKey> m_sortOrder{{reclaimableColumn, Qt::DescendingOrder}};
    // Collation keys by text, kept across reloads: names and types change rarely, rows often.
    std::unordered_map<QString, QCollatorSortKey> m_collationKeys;
};

} // namespace quarnel
