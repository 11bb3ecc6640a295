#include "core/cleanup/CleanupExecutor.h"

#include "core/base/Date.h"
#include "core/base/ErrorText.h"
#include "core/base/FileStat.h"
#include "core/base/PathUtil.h"
#include "core/base/Uuid.h"
#include "core/cleanup/TrashMover.h"
#include "core/scan/Sizer.h"

#include <system_error>

namespace quarnel
{

namespace
{

std::string mismatchMessage(const std::string &trashPath)
{
    return "Something other than the scanned folder was moved to the Trash, because a folder on its path changed "
           "during the cleanup. Find "
        + PathUtil::lastComponent(trashPath) + " in the Trash and use Restore in your file manager to return it.";
}

std::string mountInTrashMessage(const std::string &trashPath)
{
    return "It is in the Trash and holds a mounted folder, so emptying the Trash would delete what is mounted there. "
           "Find "
        + PathUtil::lastComponent(trashPath)
        + " in the Trash, unmount the folder inside it, then use Put Back to return it.";
}

} // namespace

CleanupExecutor::CleanupExecutor(Trasher &trasher, std::optional<CleanupLog> log, UserFolders folders)
    : m_trasher(trasher)
    , m_log(std::move(log))
    , m_folders(std::move(folders))
{
}

CleanupReport CleanupExecutor::execute(
    const CleanupPlan &plan, const std::vector<std::string> &scanRoots, bool dryRun) const
{
    CleanupReport report;
    report.dryRun = dryRun;
    const std::string cleanupID = makeUUIDString();
    report.outcomes.reserve(plan.items.size());
    for (const CleanupItem &item : plan.items)
        report.outcomes.push_back(run(item, scanRoots, dryRun, cleanupID));
    return report;
}

CleanupOutcome CleanupExecutor::run(
    const CleanupItem &item, const std::vector<std::string> &scanRoots, bool dryRun, const std::string &cleanupID) const
{
    using Status = CleanupOutcome::Status;
    const Artifact &artifact = item.artifact;

    if (const auto violation = SafetyGuard::check(item, scanRoots, m_folders.home))
        return CleanupOutcome{item, Status::skipped(*violation), std::nullopt, false};
    if (dryRun)
        return CleanupOutcome{item, Status::wouldTrash(), std::nullopt, false};
    // The move finds the folder again from the location the guard checked it in.
    const std::optional<std::string> root =
        SafetyGuard::containingScanRoot(artifact.path, SafetyGuard::resolveRoots(scanRoots));
    if (!root)
        return CleanupOutcome{item, Status::skipped(SafetyViolation::outsideScanRoot), std::nullopt, false};

    // Cleaned before its size arrived: measured now, or History and the result would show 0 bytes for it.
    CleanupItem measuredItem = item;
    if (!artifact.size) {
        if (const std::optional<Sizer::Measurement> measured = Sizer::size(artifact.path))
            measuredItem.artifact.size =
                ArtifactSize{measured->reclaimableBytes, measured->sharedBytes, measured->itemCount};
    }
    const std::int64_t bytes = measuredItem.artifact.reclaimableBytes();

    std::optional<std::string> trashPath;
    try {
        trashPath = m_trasher.trashChecked(TrashMover::CheckedItem{artifact.path, *root, artifact.fileID});
    } catch (const TrashMover::ItemChanged &changed) {
        return CleanupOutcome{item, Status::skipped(changed.violation()), std::nullopt, false};
    } catch (const TrashMover::MountedInTrash &mounted) {
        // It is in the Trash with a mount inside: History must list it, so that it can be found and put back.
        const std::optional<FileStat> landed = FileStat::lstat(mounted.trashPath());
        std::int64_t landedBytes = bytes;
        FileID landedID = artifact.fileID;
        if (landed && (landed->kind == FileKind::symlink || landed->fileID != artifact.fileID)) {
            const std::optional<Sizer::Measurement> size = Sizer::size(mounted.trashPath());
            landedBytes = size ? size->reclaimableBytes : 0;
            landedID = landed->fileID;
        }
        std::optional<std::string> logError = record(item, mounted.trashPath(), landedBytes, landedID, cleanupID);
        return CleanupOutcome{
            item, Status::failed(mountInTrashMessage(mounted.trashPath())), std::move(logError), false};
    } catch (const std::exception &error) {
        return CleanupOutcome{
            item, Status::failed(SystemTrasher::trashFailureMessage(error, artifact.path)), std::nullopt, false};
    } catch (...) {
        return CleanupOutcome{item, Status::failed("The item could not be moved to the Trash."), std::nullopt, false};
    }

    // A path that is not absolute tells nowhere: the item is somewhere in the Trash, unconfirmed, and no such path
    // goes into the log.
    if (trashPath && !trashPath->starts_with('/'))
        trashPath.reset();

    bool unconfirmed = !trashPath;
    if (trashPath) {
        const std::optional<FileStat> landed = FileStat::lstat(*trashPath);
        if (!landed) {
            unconfirmed = true;
        } else if (landed->kind == FileKind::symlink || landed->fileID != artifact.fileID) {
            // Whatever it is, it is in the Trash now: History lists it as what it is, so it can be found again.
            const std::optional<Sizer::Measurement> size = Sizer::size(*trashPath);
            std::optional<std::string> logError =
                record(item, trashPath, size ? size->reclaimableBytes : 0, landed->fileID, cleanupID);
            return CleanupOutcome{item, Status::failed(mismatchMessage(*trashPath)), std::move(logError), false};
        }
    }

    std::optional<std::string> logError = record(item, trashPath, bytes, artifact.fileID, cleanupID);
    return CleanupOutcome{
        std::move(measuredItem), Status::trashed(std::move(trashPath)), std::move(logError), unconfirmed};
}

std::optional<std::string> CleanupExecutor::record(const CleanupItem &item,
    const std::optional<std::string> &trashPath,
    std::int64_t bytes,
    const FileID &fileID,
    const std::string &cleanupID) const
{
    if (!m_log)
        return std::nullopt;
    try {
        CleanupLogEntry entry;
        entry.date = Date::now();
        entry.action = CleanupLogEntry::Action::trashed;
        entry.originalPath = item.artifact.path;
        entry.trashPath = trashPath;
        entry.bytes = bytes;
        entry.ruleID = item.artifact.ruleID;
        entry.projectPath = item.projectPath;
        entry.markerDir = item.artifact.markerDir;
        entry.fileID = fileID;
        entry.cleanupID = cleanupID;
        m_log->append({entry});
    } catch (const std::exception &error) {
        return errorDescription(error);
    }
    return std::nullopt;
}

} // namespace quarnel
