/*
 * Builds a history row, settles which cleanup it belongs to, and tells from the disk where its
 * item is now.
 */
#include "core/store/CleanupRecord.h"

#include "core/base/PathUtil.h"

#include <utility>

namespace quarnel
{

CleanupRecord::CleanupRecord(
    std::string id, CleanupLogEntry entry, bool nameTaken, bool cleanedAgain, std::optional<std::string> cleanupID)
    : id(std::move(id))
    , entry(std::move(entry))
    , nameTaken(nameTaken)
    , cleanedAgain(cleanedAgain)
{
    // The parameter entry has been moved from, so the member is read through this.
    if (cleanupID)
        this->cleanupID = std::move(*cleanupID);
    else if (this->entry.cleanupID)
        this->cleanupID = *this->entry.cleanupID;
    else
        this->cleanupID = this->id;
}

CleanupRecord::State CleanupRecord::state() const
{
    // Tested before the disk, where lstat would find the other item.
    if (nameTaken)
        return State::notInTrash;
    if (!entry.trashPath)
        return State::locationUnknown;
    const std::optional<FileStat> status = FileStat::lstat(*entry.trashPath);
    if (!status)
        return State::notInTrash;
    // Without a recorded identity, anything at the path counts as the item.
    if (!entry.fileID)
        return State::inTrash;
    return status->fileID == *entry.fileID ? State::inTrash : State::notInTrash;
}

std::string CleanupRecord::projectFolder() const
{
    return entry.projectPath ? *entry.projectPath : PathUtil::parent(entry.originalPath);
}

} // namespace quarnel
