/*
 * Decides the icon, colour, caption and help texts of a location's or an ignored entry's row from
 * the arguments alone, without asking the disk. The overload that takes a check's answer reduces
 * it to two facts, found and refused, and leaves the choice to the other one.
 */
#include "app/settings/ScanningRows.h"

#include "app/ui/RefusedLocations.h"

namespace quarnel::ScanningRows
{

namespace
{

const QString triangle = QStringLiteral("exclamationmark.triangle");

} // namespace

PathRowContent locationRow(
    const std::string &path, bool exists, std::optional<LocationPolicy::Refusal> refusal, const QString &refusalText)
{
    PathRowContent row;
    row.path = path;
    row.removeHelp = refusal ? QStringLiteral("Remove this location") : QStringLiteral("Stop scanning this folder");
    row.toolTip = refusal ? refusalText : QString();
    if (exists && !refusal) {
        row.systemImage = QStringLiteral("folder");
        row.tint = SemanticColor::secondary;
        return row;
    }
    row.systemImage = triangle;
    row.tint = SemanticColor::orange;
    // Getting here with `exists` true means that a refusal is set, so it can be dereferenced. A
    // folder both missing and refused says "Not found" but keeps the refusal as its tooltip.
    row.detail = exists ? refusalCaption(*refusal) : QStringLiteral("Not found");
    return row;
}

PathRowContent locationRow(const std::string &path, const std::optional<LocationChecks::Answer> &answer)
{
    if (!answer) {
        // Starts from the row of a folder in order, so that an unanswered check raises no warning
        // triangle.
        PathRowContent row = locationRow(path, true, std::nullopt, QString());
        row.detail = notKnownYetText();
        row.toolTip = notAnsweringText(path);
        return row;
    }
    const std::optional<LocationPolicy::Refusal> refusal = answer->refusal;
    return locationRow(
        path, answer->resolved.has_value(), refusal, refusal ? refusalMessage(path, *refusal) : QString());
}

PathRowContent ignoredRow(const IgnoreEntry &entry)
{
    PathRowContent row;
    row.path = entry.path;
    const bool project = entry.kind == IgnoreEntry::Kind::project;
    row.systemImage = project ? QStringLiteral("shippingbox") : QStringLiteral("folder");
    row.detail = project ? QStringLiteral("Project") : QStringLiteral("Folder");
    row.tint = SemanticColor::secondary;
    row.removeHelp = QStringLiteral("Stop ignoring this item");
    return row;
}

} // namespace quarnel::ScanningRows
