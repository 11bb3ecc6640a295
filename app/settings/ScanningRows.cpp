#include "app/settings/ScanningRows.h"

#include "app/ui/RefusedLocations.h"
#include "core/base/PathUtil.h"

namespace quarnel::ScanningRows
{

namespace
{

const QString triangle = QStringLiteral("exclamationmark.triangle");

QString refusedDetail(LocationPolicy::Refusal refusal)
{
    switch (refusal) {
    case LocationPolicy::Refusal::otherVolume:
        return QStringLiteral("On another drive, not scanned");
    case LocationPolicy::Refusal::syncedFolder:
        return QStringLiteral("Synced with the cloud, not scanned");
    case LocationPolicy::Refusal::appsOrTools:
        return QStringLiteral("Installed apps or tools, not scanned");
    case LocationPolicy::Refusal::volumeRoot:
    case LocationPolicy::Refusal::homeFolder:
    case LocationPolicy::Refusal::systemFolder:
        break;
    }
    return QStringLiteral("Too broad, not scanned");
}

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
    row.detail = exists ? refusedDetail(*refusal) : QStringLiteral("Not found");
    return row;
}

PathRowContent locationRow(const ScanRoot &root, const std::string &home)
{
    const bool exists = PathUtil::resolved(root.path).has_value();
    const std::optional<LocationPolicy::Refusal> refusal = LocationPolicy::refusal(root.path, home);
    return locationRow(root.path, exists, refusal, refusal ? refusalMessage(root.path) : QString());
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
