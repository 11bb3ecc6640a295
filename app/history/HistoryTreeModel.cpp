/*
 * Presents a list of rows, some with children, as a two-level Qt item model and decides how a new
 * list reaches the attached views. setRows compares the new rows with the held ones by id and
 * picks the mildest signal that is still true: changed data, moved rows or a full reset. An index
 * carries its parent in its internal id, so row() can resolve it with bounds checks and no search,
 * and data() builds its answers from the row found there. The rows point into a shared history, so
 * the two are stored, replaced and released as a pair.
 */
#include "app/history/HistoryTreeModel.h"

#include "app/history/HistoryTexts.h"
#include "app/ui/AppFont.h"
#include "app/ui/DateText.h"
#include "app/ui/TextSafety.h"
#include "core/base/ByteFormat.h"
#include "core/base/PathUtil.h"

#include <QFont>
#include <QFontDatabase>
#include <QStringList>

#include <algorithm>
#include <string_view>
#include <system_error>
#include <unordered_map>
#include <utility>

namespace quarnel
{

namespace
{

// Where a row sits: its top-level position and, for a child, its position in the group (-1 for top-level rows).
struct Place {
    int top = -1;
    int child = -1;

    bool operator==(const Place &) const = default;
};

// The keys are views of the id strings inside `rows`, so the map must not outlive that vector or
// see it change. A repeated id keeps its first place, as emplace leaves an existing entry alone.
std::unordered_map<std::string_view, Place> placesOf(const std::vector<HistoryRow> &rows)
{
    std::unordered_map<std::string_view, Place> places;
    for (int top = 0; top < static_cast<int>(rows.size()); ++top) {
        places.emplace(rows[top].id, Place{top, -1});
        const std::vector<HistoryRow> &children = rows[top].children;
        for (int child = 0; child < static_cast<int>(children.size()); ++child)
            places.emplace(children[child].id, Place{top, child});
    }
    return places;
}

// Compares ids position by position on both levels, so true means that an index into the old rows
// names the same row in the new ones. The child counts are compared before the inner loop, which
// keeps its access to `b` in range.
bool sameShape(const std::vector<HistoryRow> &a, const std::vector<HistoryRow> &b)
{
    if (a.size() != b.size())
        return false;
    for (size_t top = 0; top < a.size(); ++top) {
        if (a[top].id != b[top].id || a[top].children.size() != b[top].children.size())
            return false;
        for (size_t child = 0; child < a[top].children.size(); ++child) {
            if (a[top].children[child].id != b[top].children[child].id)
                return false;
        }
    }
    return true;
}

// Counts both levels: one group with three children and one plain row make 5.
std::size_t rowCountOf(const std::vector<HistoryRow> &rows)
{
    std::size_t count = rows.size();
    for (const HistoryRow &row : rows)
        count += row.children.size();
    return count;
}

// The same rows under the same parents, in any order.
bool sameMembers(const std::vector<HistoryRow> &a, const std::vector<HistoryRow> &b)
{
    // Rows added or taken away: no need to compare them one by one.
    if (a.size() != b.size() && rowCountOf(a) != rowCountOf(b))
        return false;
    const auto before = placesOf(a);
    const auto after = placesOf(b);
    // With equal sizes, finding each new id among the old ones proves the two id sets equal, so
    // the loop below needs to run in one direction only.
    if (before.size() != after.size())
        return false;
    for (const auto &[id, place] : after) {
        const auto found = before.find(id);
        if (found == before.end())
            return false;
        // A row that joined or left a group has changed its level, which counts as a change of
        // members although its id is still there.
        const bool wasChild = found->second.child >= 0;
        const bool isChild = place.child >= 0;
        if (wasChild != isChild)
            return false;
        // Parents are compared by id, not position, since the groups may have moved too: a child
        // at {0, 1} before and {2, 0} after still matches when old row 0 and new row 2 have the
        // same id.
        if (isChild && a[found->second.top].id != b[place.top].id)
            return false;
    }
    return true;
}

// Whether a child row shows the same in every cell and tooltip as it did: a child's cells do not depend on the clock
// (its Cleaned cell is empty), only on its own values and its record's.
bool sameChild(const HistoryRow &a, const HistoryRow &b)
{
    if (a.id != b.id || a.date != b.date || a.item != b.item || a.project != b.project || a.bytes != b.bytes
        || a.stateRank != b.stateRank || a.isGrouped != b.isGrouped || a.record.has_value() != b.record.has_value())
        return false;
    if (!a.record)
        return a.children.size() == b.children.size();
    // The state sits beside the record, not inside it, so it can differ while the record is the
    // same object.
    if (a.record->state != b.record->state)
        return false;
    // Equal pointers settle it without reading the records. After a fresh load of the history the
    // pointers differ, and the contents are compared instead. The old record is still alive here
    // because setRows compares before it replaces.
    return a.record->record == b.record->record || *a.record->record == *b.record->record;
}

// Pairs children by position, which is enough because setRows asks only after sameShape has
// matched their ids and counts.
bool sameChildren(const HistoryRow &a, const HistoryRow &b)
{
    return std::ranges::equal(a.children, b.children, sameChild);
}

// Built once, on first use on the GUI thread, like the application's other fonts: cells ask for them at every paint.
const QFont &monospacedBody()
{
    // The family comes from the system's fixed font and the pixel size from the body font, so both
    // kinds of text have one size in the table.
    static const QFont font = [] {
        QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
        fixed.setPixelSize(AppFont::body().pixelSize());
        return fixed;
    }();
    return font;
}

const QFont &semiboldBody()
{
    static const QFont font = [] {
        QFont bold = AppFont::body();
        bold.setWeight(QFont::DemiBold);
        return bold;
    }();
    return font;
}

} // namespace

HistoryTreeModel::HistoryTreeModel(QObject *parent)
    : QAbstractItemModel(parent)
{
}

// Both comparisons read the old rows, and `rows` is moved from inside replace(), so no branch may
// call replace() before its last look at either list. The result tells the caller what the views
// kept: after a reset it has to restore expansion, selection and scroll position itself.
HistoryTreeModel::Update HistoryTreeModel::setRows(
    std::vector<HistoryRow> rows, Date now, std::shared_ptr<const std::vector<CleanupRecord>> history)
{
    // Stored before a signal goes out, since views answer by calling data(), which words the
    // Cleaned texts relative to this time.
    m_now = now;
    // The old rows may point into the old history: both go together, after the last look at the old rows, and are
    // freed off the GUI thread (a long history is a great many small blocks).
    const auto replace = [&] {
        // Both exchanges are done before dispose() starts, so from then on the members hold a
        // matching pair again.
        dispose(std::exchange(m_rows, std::move(rows)), std::exchange(m_history, std::move(history)));
    };
    if (sameShape(m_rows, rows)) {
        // Every rebuild reads the states and the clock afresh, so every top-level cell may have changed (the Cleaned
        // texts follow the clock); the children that show what they showed need no word.
        std::vector<int> changedGroups;
        // Collected while m_rows still has the old values; after replace() there is nothing left
        // to compare with.
        for (int top = 0; top < static_cast<int>(rows.size()); ++top) {
            if (!rows[top].children.empty() && !sameChildren(m_rows[top], rows[top]))
                changedGroups.push_back(top);
        }
        // No begin or end call surrounds this swap: the same ids stay at the same positions, so
        // the indexes held by views remain correct.
        replace();
        // From no rows to no rows there is no valid index to report, and the update ends without a
        // signal.
        if (!m_rows.empty()) {
            const int last = static_cast<int>(m_rows.size()) - 1;
            emit dataChanged(index(0, 0), index(last, columnCount_ - 1));
            // dataChanged describes a rectangle under one parent, so the children of a changed
            // group need a signal of their own besides the top-level one.
            for (const int top : changedGroups) {
                const int children = static_cast<int>(m_rows[top].children.size());
                const QModelIndex parent = index(top, 0);
                emit dataChanged(index(0, 0, parent), index(children - 1, columnCount_ - 1, parent));
            }
        }
        return Update::dataOnly;
    }

    if (sameMembers(m_rows, rows)) {
        // Qt does not follow rows through a layout change by itself. Between the two signals the
        // persistent indexes, on which selection and expansion rest, are translated from old to
        // new places by id.
        emit layoutAboutToBeChanged();
        const QModelIndexList before = persistentIndexList();
        // The ids are copied because replace() gives the old rows away. An index that resolves to
        // no row still gets an entry, which keeps `ids` in step with `before`.
        std::vector<std::string> ids;
        ids.reserve(before.size());
        for (const QModelIndex &index : before) {
            const HistoryRow *old = row(index);
            ids.push_back(old ? old->id : std::string());
        }
        replace();
        // Built after replace(), as its keys must point into the rows that stay.
        const auto places = placesOf(m_rows);
        QModelIndexList after;
        after.reserve(before.size());
        for (int i = 0; i < before.size(); ++i) {
            const auto found = places.find(ids[i]);
            if (found == places.end()) {
                after.push_back(QModelIndex());
                continue;
            }
            // The column is kept and the place renewed: a child now at position 2 of top-level row
            // 4 becomes row 2 with internal id 5.
            const Place place = found->second;
            const int column = before[i].column();
            after.push_back(place.child < 0 ? createIndex(place.top, column, quintptr(0))
                                            : createIndex(place.child, column, quintptr(place.top + 1)));
        }
        changePersistentIndexList(before, after);
        emit layoutChanged();
        return Update::moved;
    }

    // Rows came, went or changed their group, so existing indexes cannot be carried over.
    beginResetModel();
    replace();
    endResetModel();
    return Update::reset;
}

// Waits for a release still in progress, so that no thread outlives the model. The test covers a
// model whose rows were never replaced.
HistoryTreeModel::~HistoryTreeModel()
{
    if (m_disposal.joinable())
        m_disposal.join();
}

void HistoryTreeModel::dispose(std::vector<HistoryRow> rows, std::shared_ptr<const std::vector<CleanupRecord>> history)
{
    // Waiting here keeps it to one release at a time: rebuilds in quick succession cannot pile up
    // threads.
    if (m_disposal.joinable())
        m_disposal.join();
    try {
        m_disposal = std::jthread([rows = std::move(rows), history = std::move(history)]() mutable {
            // Rows go before the history they point into. The history's memory is freed here only
            // if no one else shares it, as this drops one reference.
            rows = {};
            history.reset();
        });
    } catch (const std::system_error &) {
        // No thread to be had: they go here.
    }
}

// Undoes the encoding made by index(). The bounds are tested because an index kept from before a
// reset may lie past the new end, and another model's index is refused since its internal id means
// something else. The pointer holds until the next setRows.
const HistoryRow *HistoryTreeModel::row(const QModelIndex &index) const
{
    if (!index.isValid() || index.model() != this)
        return nullptr;
    const quintptr parent = index.internalId();
    if (parent == 0) {
        return index.row() < static_cast<int>(m_rows.size()) ? &m_rows[index.row()] : nullptr;
    }
    // Internal id 3 belongs to a child of top-level row 2, since 0 is taken as the mark of the top
    // level.
    const size_t top = parent - 1;
    if (top >= m_rows.size() || index.row() >= static_cast<int>(m_rows[top].children.size()))
        return nullptr;
    return &m_rows[top].children[index.row()];
}

// Looks through the rows in display order, a group before its children, and stops at the first
// match. The cost grows with the number of rows.
QModelIndex HistoryTreeModel::indexOf(const std::string &id) const
{
    for (int top = 0; top < static_cast<int>(m_rows.size()); ++top) {
        if (m_rows[top].id == id)
            return index(top, 0);
        const std::vector<HistoryRow> &children = m_rows[top].children;
        for (int child = 0; child < static_cast<int>(children.size()); ++child) {
            if (children[child].id == id)
                return createIndex(child, 0, quintptr(top + 1));
        }
    }
    return {};
}

// The Cleaned column and a number outside the columns both end in the default, so a field comes
// back in either case.
HistorySortField HistoryTreeModel::sortField(int column)
{
    switch (column) {
    case itemColumn:
        return HistorySortField::item;
    case projectColumn:
        return HistorySortField::project;
    case sizeColumn:
        return HistorySortField::bytes;
    case statusColumn:
        return HistorySortField::stateRank;
    default:
        return HistorySortField::date;
    }
}

int HistoryTreeModel::columnOf(HistorySortField field)
{
    switch (field) {
    case HistorySortField::date:
        return cleanedColumn;
    case HistorySortField::item:
        return itemColumn;
    case HistorySortField::project:
        return projectColumn;
    case HistorySortField::bytes:
        return sizeColumn;
    case HistorySortField::stateRank:
        return statusColumn;
    }
    // Reached only by a value outside the enumerators; such a field falls back to the Cleaned
    // column.
    return cleanedColumn;
}

QModelIndex HistoryTreeModel::index(int row, int column, const QModelIndex &parent) const
{
    if (row < 0 || column < 0 || column >= columnCount_)
        return {};
    if (!parent.isValid())
        return row < static_cast<int>(m_rows.size()) ? createIndex(row, column, quintptr(0)) : QModelIndex();
    // A child cannot be a parent, which ends the tree at two levels.
    if (parent.internalId() != 0 || parent.row() >= static_cast<int>(m_rows.size()))
        return {};
    if (row >= static_cast<int>(m_rows[parent.row()].children.size()))
        return {};
    return createIndex(row, column, quintptr(parent.row() + 1));
}

// Needs no look at the rows: internal id 5 leads to top-level row 4. The result is in column 0, as
// Qt expects of a parent.
QModelIndex HistoryTreeModel::parent(const QModelIndex &child) const
{
    if (!child.isValid() || child.internalId() == 0)
        return {};
    return createIndex(static_cast<int>(child.internalId() - 1), 0, quintptr(0));
}

int HistoryTreeModel::rowCount(const QModelIndex &parent) const
{
    if (!parent.isValid())
        return static_cast<int>(m_rows.size());
    // By Qt's convention children hang under column 0, so a group's other cells report none, and
    // neither do child rows.
    if (parent.column() != 0 || parent.internalId() != 0 || parent.row() >= static_cast<int>(m_rows.size()))
        return 0;
    return static_cast<int>(m_rows[parent.row()].children.size());
}

int HistoryTreeModel::columnCount(const QModelIndex &) const
{
    return columnCount_;
}

QString HistoryTreeModel::displayText(const HistoryRow &row, int column) const
{
    switch (column) {
    case cleanedColumn:
        return row.isGrouped ? QString() : DateText::relativeMediumDateShortTime(row.date, m_now);
    case itemColumn:
        return QString::fromStdString(row.item);
    case projectColumn:
        return QString::fromStdString(row.project);
    case sizeColumn:
        return QString::fromStdString(ByteFormat::string(row.bytes));
    case statusColumn:
        if (row.record)
            return HistoryTexts::stateTitle(row.record->state);
        // A group with two children in the Trash reads "In Trash"; with a third that left it, the
        // states differ and the text becomes "2 in Trash · 1 not in Trash".
        if (const auto state = HistoryTexts::uniformState(row.children))
            return HistoryTexts::stateTitle(*state);
        return HistoryTexts::statusSummary(row.children);
    default:
        return {};
    }
}

QString HistoryTreeModel::rowSummary(const HistoryRow &row) const
{
    // Where the keyboard lands, which for an item of a group is an empty cell: the row's texts, the date first.
    QStringList parts;
    for (int column = 0; column < columnCount_; ++column) {
        const QString text = displayText(row, column);
        // Empty texts are left out, so the summary of a grouped item does not start with a stray
        // comma.
        if (!text.isEmpty())
            parts.append(text);
    }
    return parts.join(QStringLiteral(", "));
}

QVariant HistoryTreeModel::toolTip(const HistoryRow &row, int column) const
{
    QString text;
    switch (column) {
    case cleanedColumn:
        if (!row.isGrouped)
            text = DateText::longDateTime(row.date);
        break;
    case itemColumn:
        // A group has no single path to show, so its Item cell gets no tooltip.
        if (row.record)
            text = QString::fromStdString(row.record->record->entry.originalPath);
        break;
    case projectColumn:
        text = row.record ? QString::fromStdString(PathUtil::abbreviatingWithTilde(row.record->record->projectFolder()))
                          : HistoryTexts::groupProjectsHelp(row.children);
        break;
    case statusColumn:
        if (row.record)
            text = HistoryTexts::stateHelp(row.record->state);
        else if (const auto state = HistoryTexts::uniformState(row.children))
            text = HistoryTexts::stateHelp(*state);
        break;
    default:
        break;
    }
    // A tooltip guesses whether its text is rich; paths and names must show exactly as they are.
    return text.isEmpty() ? QVariant() : QVariant(plainToolTip(text));
}

QVariant HistoryTreeModel::data(const QModelIndex &index, int role) const
{
    const HistoryRow *r = row(index);
    if (!r)
        return {};
    const int column = index.column();
    // A group whose children are absent is not reported through isGroupRole and keeps the plain
    // font in its Size cell.
    const bool isGroupWithChildren = r->isGroup() && !r->children.empty();
    switch (role) {
    case Qt::AccessibleTextRole:
        if (column == cleanedColumn)
            return rowSummary(*r);
        return displayText(*r, column);
    case Qt::DisplayRole:
        return displayText(*r, column);
    case Qt::ToolTipRole:
        return toolTip(*r, column);
    case Qt::FontRole:
        // An item's text is set in the fixed-width font, a group's title in semibold; the record
        // tells them apart.
        if (column == itemColumn)
            return r->record ? monospacedBody() : semiboldBody();
        if (column == sizeColumn && isGroupWithChildren)
            return semiboldBody();
        return AppFont::body();
    case Qt::TextAlignmentRole:
        if (column == sizeColumn)
            return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
        return QVariant::fromValue(Qt::AlignLeft | Qt::AlignVCenter);
    case rowIDRole:
        return QString::fromStdString(r->id);
    case stateRole:
        // The state is offered in its own column, so asking another cell of the row yields an
        // invalid value.
        if (column != statusColumn)
            return {};
        if (r->record)
            return static_cast<int>(r->record->state);
        if (const auto state = HistoryTexts::uniformState(r->children))
            return static_cast<int>(*state);
        return {};
    case trashCountRole:
        return r->isGroup() ? static_cast<int>(r->rowsInTrash().size()) : 0;
    case isGroupRole:
        return isGroupWithChildren;
    default:
        return {};
    }
}

// HistoryView also fills its sort menu from these titles, so a change here shows in both places.
QVariant HistoryTreeModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    switch (section) {
    case cleanedColumn:
        return QStringLiteral("Cleaned");
    case itemColumn:
        return QStringLiteral("Item");
    case projectColumn:
        return QStringLiteral("Project");
    case sizeColumn:
        return QStringLiteral("Size");
    case statusColumn:
        return QStringLiteral("Status");
    default:
        return {};
    }
}

Qt::ItemFlags HistoryTreeModel::flags(const QModelIndex &index) const
{
    const HistoryRow *r = row(index);
    if (!r)
        return Qt::NoItemFlags;
    Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    // Tells views that an item row can have no children, so they need not ask for a count or draw
    // a disclosure triangle.
    if (!r->isGroup())
        flags |= Qt::ItemNeverHasChildren;
    return flags;
}

} // namespace quarnel
