/*
 * Checks how cleanup records, each paired with a Trash state, become the rows of the History list.
 * Most tests run the same path: a record and its state make a plain row, the view state filters
 * and searches those rows, records left of one cleanup are gathered into a group, and the result
 * is sorted. Because grouping comes after filtering, the same items give a group under one filter
 * and a plain row under another. Rows keep pointers to their records, so each test holds its
 * records in named objects that live as long as the rows built from them.
 */
#include "app/history/HistoryRows.h"

#include "app/history/HistoryTexts.h"
#include "tests/app/history/HistoryTestSupport.h"
#include "tests/app/ui/KitTestSupport.h"

#include <gtest/gtest.h>
#include <limits>

using namespace quarnel;
using namespace quarnel::test;

namespace
{

const std::string shop = "/home/me/code/shop";

// Three cleanups: "a" of three items of two projects, "b" of one, "c" of two.
struct ThreeCleanups {
    // The first number starts the record's id, so it runs on across the cleanups to keep ids
    // unique. The last one sets the date: "a" lies at 0 to 2, "b" at 100 and "c" at 200 and 201,
    // so a larger number is a newer record.
    CleanupRecord a1 = historyRecord(0, shop + "/node_modules", shop, "a", 300, 0);
    CleanupRecord a2 = historyRecord(1, shop + "/web/node_modules", shop, "a", 200, 1);
    CleanupRecord a3 = historyRecord(2, "/home/me/code/api/target", "/home/me/code/api", "a", 100, 2);
    CleanupRecord b1 = historyRecord(3, "/home/me/code/api/.venv", "/home/me/code/api", "b", 50, 100);
    CleanupRecord c1 = historyRecord(4, "/home/me/code/site/node_modules", "/home/me/code/site", "c", 10, 200);
    CleanupRecord c2 = historyRecord(5, "/home/me/code/site/.next", "/home/me/code/site", "c", 20, 201);
};

} // namespace

TEST(HistoryRows, ItemAndProjectTextsComeFromTheProjectFolder)
{
    struct Case {
        std::string originalPath;
        std::optional<std::string> project;
        std::string item;
        std::string projectText;
    };

    // In the first case the project folder and its slash are cut from the path, leaving
    // "web/node_modules", and the folder's last component "shop" is the project text. The second
    // case shows that a trailing slash on the project path changes neither text.
    const Case cases[] = {
        {"/Users/me/code/shop/web/node_modules", "/Users/me/code/shop", "web/node_modules", "shop"},
        {"/Users/me/code/shop/node_modules", "/Users/me/code/shop/", "node_modules", "shop"},
        // Without a project path the parent folder stands in.
        {"/Users/me/code/shop/node_modules", std::nullopt, "node_modules", "shop"},
        // Not inside its project folder, or the folder itself: the whole path.
        {"/elsewhere/node_modules", "/Users/me/code/shop", "/elsewhere/node_modules", "shop"},
        {"/Users/me/code/shop", "/Users/me/code/shop", "/Users/me/code/shop", "shop"},
        // A name that only starts like the folder is not inside it.
        {"/Users/me/code/shopping/target", "/Users/me/code/shop", "/Users/me/code/shopping/target", "shop"},
    };
    for (const Case &c : cases) {
        const CleanupRecord record = historyRecord(7, c.originalPath, c.project, "x", 42);
        const HistoryRow r = row(record, State::inTrash);
        EXPECT_EQ(r.item, c.item) << c.originalPath;
        EXPECT_EQ(r.project, c.projectText) << c.originalPath;
        // The id joins the record's position and its full original path, so it does not depend on
        // the shortened item text.
        EXPECT_EQ(r.id, "7:" + c.originalPath);
        EXPECT_EQ(r.bytes, 42);
        EXPECT_FALSE(r.isGrouped);
        EXPECT_FALSE(r.isGroup());
    }
}

TEST(HistoryRows, FiltersStateRanksAndRawValues)
{
    // A lower rank is a better state. Sorting by state uses these numbers, and a group takes the
    // lowest one among its children.
    EXPECT_EQ(stateRank(State::inTrash), 0);
    EXPECT_EQ(stateRank(State::locationUnknown), 1);
    EXPECT_EQ(stateRank(State::notInTrash), 2);

    // An item whose location is unknown passes the "in Trash" filter and not the opposite one, so
    // each of the three states falls under exactly one of the two.
    EXPECT_TRUE(admits(HistoryFilter::inTrash, State::locationUnknown));
    EXPECT_FALSE(admits(HistoryFilter::inTrash, State::notInTrash));
    EXPECT_TRUE(admits(HistoryFilter::notInTrash, State::notInTrash));
    EXPECT_FALSE(admits(HistoryFilter::notInTrash, State::locationUnknown));
    EXPECT_TRUE(admits(HistoryFilter::all, State::notInTrash));

    // The raw value must lead back to the same filter for each one in the list.
    for (HistoryFilter filter : allHistoryFilters)
        EXPECT_EQ(historyFilterFromRaw(rawValue(filter)), filter);
    EXPECT_EQ(rawValue(HistoryFilter::notInTrash), "Not in Trash");
    // Raw values match exactly: another case or a trailing space gives no filter instead of the
    // nearest one.
    EXPECT_FALSE(historyFilterFromRaw("all"));
    EXPECT_FALSE(historyFilterFromRaw("In Trash "));
}

TEST(HistoryRows, GroupRowSumsAndNamesItsChildren)
{
    const ThreeCleanups h;
    // The children have ranks 2, 1 and 2, so the group's rank is 1. Their sizes add up as 300 +
    // 200 + 100 = 600, and their projects are "shop" twice and "api" once, which makes two.
    const HistoryRow group = HistoryRow::groupRow(
        "a", {row(h.a1, State::notInTrash), row(h.a2, State::locationUnknown), row(h.a3, State::notInTrash)});
    EXPECT_EQ(group.id, "cleanup:a");
    EXPECT_EQ(group.item, "3 items");
    EXPECT_EQ(group.project, "2 projects");
    EXPECT_EQ(group.bytes, 600);
    EXPECT_EQ(group.date, h.a1.entry.date); // the earliest
    EXPECT_EQ(group.stateRank, 1); // the best child
    EXPECT_TRUE(group.isGroup());
    // Rows come in ungrouped; building the group is what marks them as children.
    for (const HistoryRow &child : group.children)
        EXPECT_TRUE(child.isGrouped);

    // Two folders of one name count as one project; sizes clamp at the largest value.
    const std::int64_t huge = std::numeric_limits<std::int64_t>::max() - 5;
    // The sizes sum to 95 more than the largest 64-bit value, so a plain addition would overflow.
    const std::vector<CleanupRecord> twoShops = {
        historyRecord(0, "/a/shop/x", "/a/shop", "z", huge), historyRecord(1, "/b/shop/y", "/b/shop", "z", 100)};
    const HistoryRow sameName =
        HistoryRow::groupRow("z", {row(twoShops[0], State::inTrash), row(twoShops[1], State::inTrash)});
    EXPECT_EQ(sameName.project, "shop");
    EXPECT_EQ(sameName.bytes, std::numeric_limits<std::int64_t>::max());
}

TEST(HistoryRows, FilterAndSearchComeBeforeGrouping)
{
    const ThreeCleanups h;
    // The items are handed over newest first, from date 201 down to 0.
    const std::vector<HistoryRow> items = {row(h.c2, State::inTrash),
        row(h.c1, State::inTrash),
        row(h.b1, State::inTrash),
        row(h.a3, State::notInTrash),
        row(h.a2, State::notInTrash),
        row(h.a1, State::inTrash)};

    HistoryViewState state;
    // Newest first: the cleanup "c", then "b", then "a" by its earliest date.
    std::vector<HistoryRow> shown = state.displayedRows(items);
    // Cleanup "b" has a single record, so it appears under the record's own id and not as
    // "cleanup:b".
    EXPECT_EQ(idsOf(shown), (std::vector<std::string>{"cleanup:c", h.b1.id, "cleanup:a"}));
    EXPECT_EQ(idsOf(shown[2].children), (std::vector<std::string>{h.a3.id, h.a2.id, h.a1.id}));

    // "In Trash" on a cleanup with one item left in the Trash: a plain row, no group.
    state.filter = HistoryFilter::inTrash;
    // Two of the three items of "a" are filtered out before grouping, and the one that remains is
    // not enough for a group.
    shown = state.displayedRows(items);
    EXPECT_EQ(idsOf(shown), (std::vector<std::string>{"cleanup:c", h.b1.id, h.a1.id}));
    EXPECT_FALSE(shown[2].isGrouped);

    // A search on the project name keeps only the matching records of a cleanup, case- and accent-blind.
    state.filter = HistoryFilter::all;
    // The query is trimmed and folded before matching, so it finds "shop" in the project text of
    // two records. The third record of "a" belongs to "api" and drops out of the group.
    state.searchText = "  SHÓP\t";
    shown = state.displayedRows(items);
    ASSERT_EQ(idsOf(shown), (std::vector<std::string>{"cleanup:a"}));
    EXPECT_EQ(idsOf(shown[0].children), (std::vector<std::string>{h.a2.id, h.a1.id}));
    EXPECT_TRUE(state.isExpanded(shown[0])); // a search expands groups

    // The item text matches too.
    state.searchText = ".venv";
    EXPECT_EQ(idsOf(state.displayedRows(items)), (std::vector<std::string>{h.b1.id}));

    // Spaces only: no search at all.
    state.searchText = "   ";
    // The three top-level entries are the groups "c" and "a" and the single row of "b".
    EXPECT_EQ(state.displayedRows(items).size(), 3u);
    EXPECT_EQ(state.trimmedQuery(), "");
}

TEST(HistoryRows, ExpansionDefaultsFollowTheTrashAndTheUsersChoiceWins)
{
    const ThreeCleanups h;
    const std::vector<HistoryRow> items = {row(h.c2, State::locationUnknown),
        row(h.c1, State::notInTrash),
        row(h.a2, State::inTrash),
        row(h.a1, State::notInTrash)};
    HistoryViewState state;
    std::vector<HistoryRow> shown = state.displayedRows(items);
    ASSERT_EQ(idsOf(shown), (std::vector<std::string>{"cleanup:c", "cleanup:a"}));
    EXPECT_EQ(shown[0].item, "2 items");
    // An unknown location passes the "in Trash" filter, yet it does not count as being in the
    // Trash when the default expansion is chosen.
    EXPECT_FALSE(state.isExpanded(shown[0])); // unknown and gone: nothing in the Trash
    EXPECT_TRUE(state.isExpanded(shown[1]));

    // With "In Trash" the unknown item is left alone as a plain row.
    state.filter = HistoryFilter::inTrash;
    // One item of each cleanup passes, so both groups dissolve into plain rows.
    EXPECT_EQ(idsOf(state.displayedRows(items)), (std::vector<std::string>{h.c2.id, h.a2.id}));

    // Collapsed by hand, a group stays so whatever the filter or search.
    state.filter = HistoryFilter::all;
    // The choice is kept in the view state, so the rows built earlier can be asked again below
    // without calling displayedRows anew.
    state.setExpanded(shown[1], false);
    EXPECT_FALSE(state.isExpanded(shown[1]));
    state.filter = HistoryFilter::notInTrash;
    state.searchText = "node";
    EXPECT_FALSE(state.isExpanded(shown[1]));
    // No choice was made for this group, so the search opens it although its default was
    // collapsed.
    EXPECT_TRUE(state.isExpanded(shown[0]));
}

TEST(HistoryRows, SortDescriptorsOrderRowsAndGroups)
{
    // Rows point to their records: these outlive them.
    const auto record = [](int position, const std::string &name, std::int64_t bytes) {
        // Each record gets a cleanup of its own, so no groups form and the order of single rows
        // can be checked alone. The position also serves as the date.
        return historyRecord(
            position, "/p/proj/" + name, "/p/proj", "single-" + std::to_string(position), bytes, position);
    };
    const std::vector<CleanupRecord> records = {
        record(0, "web10", 5), record(1, "Web2", 5), record(2, "api", 9), record(3, "web1", 1)};
    const std::vector<HistoryRow> items = {row(records[0], State::notInTrash),
        row(records[1], State::inTrash),
        row(records[2], State::locationUnknown),
        row(records[3], State::inTrash)};
    HistoryViewState state;

    state.sortOrder = {{HistorySortField::item, false}};
    // Names compare without regard to case and with digits read as numbers: web1, Web2, web10.
    // Plain character order would put "Web2" first and "web10" right after "web1".
    EXPECT_EQ(idsOf(state.displayedRows(items)),
        (std::vector<std::string>{"2:/p/proj/api", "3:/p/proj/web1", "1:/p/proj/Web2", "0:/p/proj/web10"}));

    state.sortOrder = {{HistorySortField::stateRank, false}, {HistorySortField::date, false}};
    // Records 1 and 3 share rank 0 and are ordered by date, oldest first; then come rank 1 and
    // rank 2.
    EXPECT_EQ(idsOf(state.displayedRows(items)),
        (std::vector<std::string>{"1:/p/proj/Web2", "3:/p/proj/web1", "2:/p/proj/api", "0:/p/proj/web10"}));

    // Equal sizes fall to the next descriptor.
    state.sortOrder = {{HistorySortField::bytes, true}, {HistorySortField::date, true}};
    // Records 0 and 1 both have 5 bytes, so the newer one, record 1, goes first.
    EXPECT_EQ(idsOf(state.displayedRows(items)),
        (std::vector<std::string>{"2:/p/proj/api", "1:/p/proj/Web2", "0:/p/proj/web10", "3:/p/proj/web1"}));

    // A group sorts by its best state and its earliest date.
    const ThreeCleanups h;
    // The group "c" holds ranks 2 and 0 and so counts as 0, ahead of the single row with rank 1.
    // By date it counts as 200, after that row's 100.
    const std::vector<HistoryRow> grouped = {
        row(h.c2, State::notInTrash), row(h.c1, State::inTrash), row(h.b1, State::locationUnknown)};
    state.sortOrder = {{HistorySortField::stateRank, false}};
    EXPECT_EQ(idsOf(state.displayedRows(grouped)), (std::vector<std::string>{"cleanup:c", h.b1.id}));
    state.sortOrder = {{HistorySortField::date, false}};
    EXPECT_EQ(idsOf(state.displayedRows(grouped)), (std::vector<std::string>{h.b1.id, "cleanup:c"}));
}

TEST(HistoryRows, HeaderClicksPutTheirColumnFirst)
{
    using F = HistorySortField;
    HistorySortOrder order = defaultHistorySortOrder();
    // The flag in a sort descriptor means descending, so the default is newest first.
    EXPECT_EQ(order, (HistorySortOrder{{F::date, true}}));
    // A click on the column that already leads only flips its direction.
    order = sortOrderAfterClicking(order, F::date);
    EXPECT_EQ(order, (HistorySortOrder{{F::date, false}}));
    // A new column enters at the front, ascending, and the former leader stays behind it to break
    // ties.
    order = sortOrderAfterClicking(order, F::bytes);
    EXPECT_EQ(order, (HistorySortOrder{{F::bytes, false}, {F::date, false}}));
    order = sortOrderAfterClicking(order, F::bytes);
    EXPECT_EQ(order, (HistorySortOrder{{F::bytes, true}, {F::date, false}}));
    // A column already further back moves to the front and leaves no second entry behind.
    order = sortOrderAfterClicking(order, F::date);
    EXPECT_EQ(order, (HistorySortOrder{{F::date, false}, {F::bytes, true}}));
}

TEST(HistoryRows, SelectedRowsInTheTrashCountEachItemOnce)
{
    const ThreeCleanups h;
    const std::vector<HistoryRow> items = {row(h.c2, State::inTrash),
        row(h.c1, State::inTrash),
        row(h.b1, State::inTrash),
        row(h.a3, State::notInTrash),
        row(h.a2, State::locationUnknown),
        row(h.a1, State::inTrash)};
    HistoryViewState state;
    // The results below follow this displayed order, not the order of the ids in the selection: c2
    // comes before c1 although its id sorts later.
    const std::vector<HistoryRow> shown = state.displayedRows(items);

    // A group and one of its children: the child once.
    EXPECT_EQ(idsOf(HistoryViewState::selectedRowsInTrash(shown, {"cleanup:c", h.c1.id})),
        (std::vector<std::string>{h.c2.id, h.c1.id}));
    // Children not in the Trash (gone or unknown) give nothing; the group gives only its child in the Trash.
    EXPECT_TRUE(HistoryViewState::selectedRowsInTrash(shown, {h.a3.id, h.a2.id}).empty());
    EXPECT_EQ(idsOf(HistoryViewState::selectedRowsInTrash(shown, {"cleanup:a"})), (std::vector<std::string>{h.a1.id}));
    // Ids that are not shown give nothing.
    HistoryViewState filtered;
    // Only a3 passes this filter. The record b1 is in the Trash but hidden, so selecting its id
    // must yield nothing.
    filtered.filter = HistoryFilter::notInTrash;
    EXPECT_TRUE(HistoryViewState::selectedRowsInTrash(filtered.displayedRows(items), {h.b1.id}).empty());
}

TEST(HistoryRows, PruningKeepsIdsOfRecordsAndCleanupsStillInTheHistory)
{
    const ThreeCleanups h;
    HistoryViewState state;
    state.selection = {h.a1.id, "cleanup:a", h.b1.id, "cleanup:b", "cleanup:gone", "9:/gone"};
    // The history now holds one record each of "a" and "b". "cleanup:b" survives even though a
    // cleanup with one record is shown as a plain row, because the ids are checked against the
    // history and not against the displayed rows.
    state.pruneSelection({h.a1, h.b1});
    EXPECT_EQ(state.selection, (std::set<std::string>{h.a1.id, "cleanup:a", h.b1.id, "cleanup:b"}));
}

TEST(HistoryRows, StatusTextsOfGroups)
{
    const ThreeCleanups h;
    const std::vector<HistoryRow> mixed = {
        row(h.a1, State::inTrash), row(h.a2, State::inTrash), row(h.a3, State::notInTrash)};
    // Children that differ in state have no uniform state, so the result is empty.
    EXPECT_FALSE(HistoryTexts::uniformState(mixed));
    EXPECT_EQ(HistoryTexts::statusSummary(mixed), QStringLiteral("2 in Trash · 1 not in Trash"));
    // The parts follow the state ranks, and a state that no child has is left out instead of being
    // counted as 0.
    EXPECT_EQ(HistoryTexts::statusSummary({row(h.a1, State::notInTrash), row(h.a2, State::locationUnknown)}),
        QStringLiteral("1 location unknown · 1 not in Trash"));
    EXPECT_EQ(HistoryTexts::uniformState({row(h.a1, State::inTrash), row(h.a2, State::inTrash)}), State::inTrash);

    // Zero takes the plural; only 1 takes the singular.
    EXPECT_EQ(HistoryTexts::itemsCaption(0), QStringLiteral("0 items"));
    EXPECT_EQ(HistoryTexts::itemsCaption(1), QStringLiteral("1 item"));
    EXPECT_EQ(HistoryTexts::groupTrashHelp(1),
        QStringLiteral("Show the 1 item from this cleanup still in the Trash in your file manager, for its Restore"));
    EXPECT_EQ(HistoryTexts::groupTrashHelp(3),
        QStringLiteral("Show the 3 items from this cleanup still in the Trash in your file manager, for its Restore"));
    // Plain character order: upper case before lower case.
    const std::vector<CleanupRecord> projects = {historyRecord(0, "/x/web/a", "/x/web", "g"),
        historyRecord(1, "/x/Api/a", "/x/Api", "g"),
        historyRecord(2, "/y/web/b", "/y/web", "g")};
    // Two different folders are named "web", but the name is listed once.
    EXPECT_EQ(
        HistoryTexts::groupProjectsHelp(
            {row(projects[0], State::inTrash), row(projects[1], State::inTrash), row(projects[2], State::inTrash)}),
        QStringLiteral("Api, web"));
}
