// The project table's rows and cells.
#pragma once

#include "app/model/BrowseModel.h"
#include "core/base/Date.h"

#include <QAbstractTableModel>
#include <QCollatorSortKey>
#include <QString>
#include <QTimer>

#include <cstddef>
#include <cstdint>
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
    /// The collation order of one text of every known project, as ranks by its position in `knownProjects()`:
    /// texts the collator finds equal share a rank. Made once per change of the known projects (`m_knownChanges`)
    /// or of what the text is made with, so that a sort compares numbers instead of collation keys.
    struct CollationRanks {
        bool made = false;
        std::uint64_t revision = 0;
        double minorFraction = 0;
        std::vector<std::uint32_t> ranks;
    };

    /// What the rows are made from, the search text aside.
    struct RowsSource {
        std::uint64_t knownChanges = 0;
        std::uint64_t settingsChanges = 0;
        std::optional<EcosystemFilter> ecosystemFilter;
        ActivityFilter activityFilter;
        bool showEmptyProjects = false;
        std::vector<SortKey> sortOrder;

        bool operator==(const RowsSource &) const = default;
    };

    RowsSource rowsSource() const;
    std::vector<Row> makeRows(const std::vector<std::size_t> &indices, Date now) const;
    /// Whether every kept row still has the status it was made with.
    bool keptStatusesHold(Date now) const;
    void sortRows(std::vector<Row> &rows);
    const QCollatorSortKey &collationKey(const QString &text);
    const std::vector<std::uint32_t> &nameRanks();
    const std::vector<std::uint32_t> &typesRanks();
    /// `prepared`: the keys by position, when made for the current list.
    template <typename TextOf>
    void makeRanks(CollationRanks &ranks,
        double minorFraction,
        TextOf textOf,
        const std::vector<const QCollatorSortKey *> *prepared = nullptr);
    /// Makes the next slice of the names' collation keys.
    void prepareNameKeys();

    LocationsModel &m_locationsModel;
    BrowseModel &m_browseModel;
    std::function<Date()> m_now;
    ScansModel &m_scansModel;
    std::vector<Row> m_rows;
    /// The known projects changed after the last reload: the rows' positions no longer hold.
    bool m_stale = false;
    /// Grow at every change of the known projects and of the settings.
    std::uint64_t m_knownChanges = 0;
    std::uint64_t m_settingsChanges = 0;
    /// What the last reload was made from.
    std::optional<RowsSource> m_lastSource;
    /// While only the search text changes (typing in the filter field), the sorted rows of every project the
    /// filters let through, the search aside, are kept, and each reload only takes those that hold the text: a
    /// subsequence of rows sorted stably is sorted as they are. Not kept under an activity filter, which the date
    /// moves.
    std::optional<RowsSource> m_unsearchedSource;
    std::vector<Row> m_unsearchedRows;
    std::vector<SortKey> m_sortOrder{{reclaimableColumn, Qt::DescendingOrder}};
    // Collation keys by text, kept across reloads: names and types change rarely, rows often.
    std::unordered_map<QString, QCollatorSortKey> m_collationKeys;
    /// A collation key takes a few microseconds: those of the names are made a slice at a time while the event loop
    /// is idle after the known projects change, not all at the first sort by name. By position in
    /// `knownProjects()`, for the change `m_preparedChanges`, made up to `m_preparedNames`.
    std::vector<const QCollatorSortKey *> m_preparedNameKeys;
    /// None yet: the list the model starts with is prepared too.
    std::uint64_t m_preparedChanges = UINT64_MAX;
    std::size_t m_preparedNames = 0;
    QTimer m_prepareTimer;
    CollationRanks m_nameRanks;
    CollationRanks m_typesRanks;
};

} // namespace quarnel
