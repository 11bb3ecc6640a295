#pragma once

#include "app/history/HistoryRows.h"
#include "app/ui/DynamicColor.h"

#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

/// The texts of the Cleanup History window that are built from its rows. All are shown verbatim.
namespace quarnel::HistoryTexts
{

/// The state pill's title: "In Trash", "Not in Trash", "Location Unknown".
QString stateTitle(CleanupRecord::State state);

/// The state pill's symbol name.
QString stateSymbol(CleanupRecord::State state);

/// Blue, secondary, orange.
DynamicColor stateColor(CleanupRecord::State state);

/// What the state means and what the user can do about it.
QString stateHelp(CleanupRecord::State state);

/// The one state all item rows among `rows` share; absent when there are none or they differ.
std::optional<CleanupRecord::State> uniformState(const std::vector<HistoryRow> &rows);

/// The status of a group in words: "2 in Trash · 1 not in Trash" (states in the Status column's order, those with
/// no rows left out).
QString statusSummary(const std::vector<HistoryRow> &rows);

/// "1 item" or "<n> items" (also for none).
QString itemsCaption(std::int64_t count);

/// The help text of a group row's "Show in Trash" button for `count` children in the Trash.
QString groupTrashHelp(std::int64_t count);

/// The help text of a group row's "Put Back" button for `count` children in the Trash.
QString groupPutBackHelp(std::int64_t count);

/// The Project column's help text of a group: its children's distinct project texts, sorted by plain character
/// comparison and joined by ", ".
QString groupProjectsHelp(const std::vector<HistoryRow> &children);

} // namespace quarnel::HistoryTexts
