#pragma once

#include "app/model/LocationChecks.h"
#include "app/settings/PathRow.h"
#include "core/scan/LocationPolicy.h"
#include "core/store/AppSettings.h"

#include <optional>
#include <string>

/// What the Scanning pane's rows show, as pure functions of what is known about each entry.
namespace quarnel::ScanningRows
{

/// A scan location's row from two facts: whether its stored path still resolves, and why the location policy
/// refuses it (absent: it does not). `refusalText` is the row's tooltip when refused.
PathRowContent locationRow(
    const std::string &path, bool exists, std::optional<LocationPolicy::Refusal> refusal, const QString &refusalText);

/// The row of a stored location from its last check; absent: not known yet (a check that has not answered), shown
/// as a folder whose state is not known.
PathRowContent locationRow(const std::string &path, const std::optional<LocationChecks::Answer> &answer);

/// An ignored entry's row: a project or a folder.
PathRowContent ignoredRow(const IgnoreEntry &entry);

} // namespace quarnel::ScanningRows
