/*
 * Builds the banner text for folders a scan could not read and keeps the folder list with it. The
 * wording and the settings flag both come from the list, which is handed to the notice at the end.
 */
#include "app/model/UnreadableFoldersNotice.h"

#include "core/base/PathUtil.h"

#include <QLocale>
#include <QStringList>

#include <algorithm>

namespace quarnel
{

std::optional<UnreadableFoldersNotice> UnreadableFoldersNotice::make(std::vector<UnreadableFolder> folders)
{
    const std::size_t count = folders.size();
    if (count == 0)
        return std::nullopt;
    // With the limit at 4, four folders are all named, while five give three names and "2 more".
    // The counted rest is therefore at least 2, and the sentence has four entries at most.
    const std::size_t shown = count <= maximumNamedFolders ? count : maximumNamedFolders - 1;

    QStringList names;
    for (std::size_t i = 0; i < shown; ++i)
        names.append(QString::fromStdString(PathUtil::abbreviatingWithTilde(folders[i].path)));
    if (shown < count)
        names.append(QString::number(count - shown) + QStringLiteral(" more"));
    const std::string list = QLocale().createSeparatedList(names).toStdString();
    const std::string pronoun = count == 1 ? "it" : "them";

    UnreadableFoldersNotice notice;
    notice.canOpenPrivacySettings =
        systemHasPrivacyProtection && std::ranges::any_of(folders, [](const UnreadableFolder &folder) {
            return folder.errorCode == privacyErrorCode;
        });
    if (notice.canOpenPrivacySettings) {
        notice.message = "macOS didn't give Quarnel access to " + list + ", so projects in " + pronoun
            + " aren't listed. Allow access in System Settings → Privacy & Security → Files & Folders, then scan "
              "again.";
    } else {
        notice.message =
            "Quarnel doesn't have permission to read " + list + ", so projects in " + pronoun + " aren't listed.";
    }
    // Moved last, because the name loop and the error code test still read `folders`.
    notice.folders = std::move(folders);
    return notice;
}

} // namespace quarnel
