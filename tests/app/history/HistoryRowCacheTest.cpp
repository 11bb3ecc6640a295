// The History window's shortcuts against the plain ways they stand in for: the rows of the row cache against
// `HistoryRow::itemRow` and `displayedRows` without a cache, through a sequence of histories as the model hands
// them over; the ASCII search key against `LocalizedText::searchKey`; pruning against the set of every id; and the
// tree model's word to its views after a rebuild with the same rows.

#include "app/history/HistoryRows.h"
#include "app/history/HistoryTreeModel.h"
#include "app/model/LocalizedText.h"
#include "tests/app/history/HistoryTestSupport.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>

#include <gtest/gtest.h>
#include <memory>
#include <unordered_set>

using namespace quarnel;
using namespace quarnel::test;

namespace
{

using History = std::shared_ptr<const std::vector<CleanupRecord>>;

// Newest first, as the model holds it: the record of line `position` in cleanup `position / 3`.
CleanupRecord lineRecord(int position, const std::string &project = "/home/me/code/shop")
{
    const std::string names[] = {"node_modules", "web/target", "Über/.venv"};
    return historyRecord(position,
        project + "/" + names[position % 3],
        position % 4 == 3 ? std::nullopt : std::optional<std::string>(project),
        "run-" + std::to_string(position / 3),
        100 + position,
        position * 10.0);
}

// Lines `first` to `last` (inclusive), newest first.
std::vector<CleanupRecord> lines(int first, int last)
{
    std::vector<CleanupRecord> records;
    for (int position = last; position >= first; --position)
        records.push_back(lineRecord(position));
    return records;
}

std::vector<CleanupRecord::State> statesOf(const std::vector<CleanupRecord> &records, int turn)
{
    std::vector<CleanupRecord::State> states;
    for (std::size_t i = 0; i < records.size(); ++i)
        states.push_back(static_cast<CleanupRecord::State>((i + static_cast<std::size_t>(turn)) % 3));
    return states;
}

std::vector<HistoryRow> plainRows(
    const std::vector<CleanupRecord> &records, const std::vector<CleanupRecord::State> &states)
{
    std::vector<HistoryRow> rows;
    for (std::size_t i = 0; i < records.size(); ++i)
        rows.push_back(HistoryRow::itemRow(records[i], states[i]));
    return rows;
}

} // namespace

TEST(HistoryRowCache, GivesTheRowsOfAFullRebuildThroughEveryKindOfChange)
{
    struct Step {
        const char *what;
        std::vector<CleanupRecord> records;
        bool sameList = false; // the list of the step before, handed over again (new states only)
    };

    std::vector<CleanupRecord> moved = lines(0, 8);
    moved[2].entry.projectPath = "/home/me/code"; // same id, another project path
    moved[5].entry.projectPath = std::nullopt; // same id, the parent folder for a project
    moved[4].entry.originalPath += "-renamed"; // same id, another original path
    std::vector<CleanupRecord> reordered = lines(0, 8);
    std::swap(reordered[1], reordered[5]);
    const std::vector<Step> steps = {
        {"first build", lines(0, 8)},
        {"new states of the same list", {}, true},
        {"a cleanup appended", lines(0, 11)},
        {"two cleanups appended", lines(0, 17)},
        {"the log cut at its start", lines(6, 17)},
        {"the same lines in a new list", lines(6, 17)},
        {"a new log", lines(30, 35)},
        {"paths changed under the same ids", moved},
        {"lines in another order", reordered},
        {"nothing left", {}},
        {"lines again", lines(0, 5)},
    };

    HistoryRowCache cache;
    History history;
    int turn = 0;
    for (const Step &step : steps) {
        if (!step.sameList)
            history = std::make_shared<const std::vector<CleanupRecord>>(step.records);
        const std::vector<CleanupRecord::State> states = statesOf(*history, ++turn);
        const std::vector<HistoryRow> cached = cache.itemRows(history, states);
        EXPECT_EQ(cached, plainRows(*history, states)) << step.what;

        // Every view state shows the same rows from the cached rows and keys as from the plain rows.
        for (const char *search :
            {"", "shop", "SHOP", "über", "UBER", "ube", "/target", "node_modules", "api", "nothing", "\u0301"}) {
            for (HistoryFilter filter : allHistoryFilters) {
                for (const HistorySortOrder &order : {defaultHistorySortOrder(),
                         HistorySortOrder{{HistorySortField::item, false}, {HistorySortField::date, true}},
                         HistorySortOrder{{HistorySortField::project, true}},
                         HistorySortOrder{{HistorySortField::bytes, false}},
                         HistorySortOrder{{HistorySortField::stateRank, false}, {HistorySortField::date, false}}}) {
                    HistoryViewState state;
                    state.searchText = search;
                    state.filter = filter;
                    state.sortOrder = order;
                    EXPECT_EQ(state.displayedRows(cache.itemRows(history, states), cache),
                        state.displayedRows(plainRows(*history, states)))
                        << step.what << ", search \"" << search << "\", filter " << rawValue(filter);
                }
            }
        }
    }

    // Rows that do not come from the cache's last history are searched by their own texts.
    const std::vector<CleanupRecord> other = lines(40, 42);
    HistoryViewState state;
    state.searchText = "shop";
    EXPECT_FALSE(cache.searchKeys(HistoryRow::itemRow(other[0], State::inTrash)));
    EXPECT_EQ(state.displayedRows(plainRows(other, statesOf(other, 0)), cache),
        state.displayedRows(plainRows(other, statesOf(other, 0))));
}

TEST(HistoryRowCache, SearchKeysAreThoseOfTheLocalizedSearch)
{
    std::string ascii;
    for (int c = 1; c < 128; ++c)
        ascii += static_cast<char>(c);
    for (const std::string &text : {std::string(),
             ascii,
             std::string("Node_Modules/TARGET"),
             std::string("a\r\nb"),
             std::string("Über"),
             std::string("Café"),
             std::string("CAFE\u0301"),
             std::string("Straße"),
             std::string("İstanbul"),
             std::string("ǅ"),
             std::string("ＡＢＣ"),
             std::string("\xff\xfe broken")}) {
        EXPECT_EQ(historySearchKey(text),
            LocalizedText::searchKey(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()))))
            << text;
    }
}

TEST(HistoryRowCache, PruningAgreesWithTheSetOfEveryId)
{
    const std::vector<CleanupRecord> history = lines(0, 8);
    // The plain rule: an id stays when a record has it or it names one of the cleanups.
    const auto pruned = [&](std::set<std::string> selection) {
        std::unordered_set<std::string> valid;
        for (const CleanupRecord &record : history) {
            valid.insert(record.id);
            valid.insert("cleanup:" + record.cleanupID);
        }
        std::erase_if(selection, [&](const std::string &id) {
            return !valid.contains(id);
        });
        return selection;
    };
    const std::vector<std::set<std::string>> selections = {
        {},
        {history[0].id},
        {"cleanup:run-1"},
        {"cleanup:run-9", "9:/gone"},
        {history[3].id, "cleanup:run-0", "cleanup:run-2", "cleanup:", "cleanup:run-", "run-1", history[8].id},
    };
    for (const std::set<std::string> &selection : selections) {
        HistoryViewState state;
        state.selection = selection;
        state.pruneSelection(history);
        EXPECT_EQ(state.selection, pruned(selection));
    }
    HistoryViewState state;
    state.selection = {history[0].id, "cleanup:run-0"};
    state.pruneSelection({});
    EXPECT_TRUE(state.selection.empty());
}

TEST(HistoryTreeModel, ARebuildWithTheSameRowsNamesTheTopLevelAndTheGroupsThatChanged)
{
    const History history = std::make_shared<const std::vector<CleanupRecord>>(lines(0, 8));
    std::vector<CleanupRecord::State> states(history->size(), State::inTrash);
    HistoryViewState state;
    HistoryTreeModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    const Date now = Date::fromSecondsSince1970(1717300000);
    EXPECT_EQ(
        model.setRows(state.displayedRows(plainRows(*history, states)), now, history), HistoryTreeModel::Update::reset);
    ASSERT_EQ(model.rowCount(), 3);

    QSignalSpy changes(&model, &QAbstractItemModel::dataChanged);
    const auto parentsOfChanges = [&] {
        std::vector<std::string> parents;
        for (const QList<QVariant> &arguments : changes) {
            const QModelIndex topLeft = arguments.at(0).value<QModelIndex>();
            const QModelIndex bottomRight = arguments.at(1).value<QModelIndex>();
            EXPECT_EQ(topLeft.row(), 0);
            EXPECT_EQ(topLeft.column(), 0);
            EXPECT_EQ(bottomRight.column(), HistoryTreeModel::columnCount_ - 1);
            EXPECT_EQ(bottomRight.row(), model.rowCount(topLeft.parent()) - 1);
            parents.push_back(topLeft.parent().isValid() ? model.row(topLeft.parent())->id : "");
        }
        changes.clear();
        return parents;
    };

    // Nothing changed: the top level still hears of the rebuild (its Cleaned texts follow the clock).
    EXPECT_EQ(model.setRows(state.displayedRows(plainRows(*history, states)), now.addingSeconds(60), history),
        HistoryTreeModel::Update::dataOnly);
    EXPECT_EQ(parentsOfChanges(), (std::vector<std::string>{""}));

    // One item left the Trash: its group's children too.
    states[4] = State::notInTrash;
    const std::string group = "cleanup:" + (*history)[4].cleanupID;
    EXPECT_EQ(model.setRows(state.displayedRows(plainRows(*history, states)), now, history),
        HistoryTreeModel::Update::dataOnly);
    EXPECT_EQ(parentsOfChanges(), (std::vector<std::string>{"", group}));
    EXPECT_EQ(model.data(model.indexOf((*history)[4].id).siblingAtColumn(HistoryTreeModel::statusColumn),
                  HistoryTreeModel::stateRole),
        static_cast<int>(State::notInTrash));

    // The same records in a new list with the same values: nothing new below the top level.
    const History copy = std::make_shared<const std::vector<CleanupRecord>>(*history);
    EXPECT_EQ(
        model.setRows(state.displayedRows(plainRows(*copy, states)), now, copy), HistoryTreeModel::Update::dataOnly);
    EXPECT_EQ(parentsOfChanges(), (std::vector<std::string>{""}));

    // A record that changed under the same id (here its Trash path): its group's children.
    std::vector<CleanupRecord> changed = *copy;
    changed[7].entry.trashPath = "/trash/files/elsewhere";
    const History next = std::make_shared<const std::vector<CleanupRecord>>(changed);
    EXPECT_EQ(
        model.setRows(state.displayedRows(plainRows(*next, states)), now, next), HistoryTreeModel::Update::dataOnly);
    EXPECT_EQ(parentsOfChanges(), (std::vector<std::string>{"", "cleanup:" + changed[7].cleanupID}));
}
