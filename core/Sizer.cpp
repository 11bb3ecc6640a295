/*
 * Walks a tree once and sorts the allocated bytes of each counted entry into reclaimable and
 * shared. Entries with one link, and those that are no regular files, are settled during the walk.
 * A file with several links goes into a tally keyed by its file ID and is settled after the walk,
 * when the number of links met is known.
 */
#include "core/Sizer.h"

#include "core/FTSWalker.h"
#include "core/FileStat.h"

#include <algorithm>
#include <unordered_map>

namespace quarnel::Sizer
{

namespace
{

constexpr std::uint64_t cancellationInterval = 2048;

// One file with several hard links, met during one measurement.
struct LinkTally {
    std::uint64_t seen = 0;
    std::uint64_t linkCount = 0;
    std::int64_t privateBytes = 0;
    std::int64_t sharedPart = 0;
};

bool counts(const FTSENT *entry)
{
    // A folder is reported before and after its contents; refusing FTS_DP counts it once.
    switch (entry->fts_info) {
    case FTS_DNR: // reported again after its pre-order visit, which counted it
    case FTS_DP:
    case FTS_ERR:
    case FTS_NS:
    case FTS_NSOK:
        return false;
    default:
        return entry->fts_statp != nullptr && !FTSWalker::isMountPoint(entry);
    }
}

} // namespace

std::optional<std::int64_t> privateSize(std::string_view path)
{
    (void)path;
    return std::nullopt;
}

std::optional<Measurement> size(const std::string &path, std::stop_token stop)
{
    const auto status = FileStat::lstat(path);
    if (!status)
        return Measurement{};
    if (status->kind != FileKind::directory)
        return Measurement{status->allocatedBytes, 0, 1};

    const auto walker = FTSWalker::open(path);
    if (!walker)
        return Measurement{};

    Measurement result;
    std::unordered_map<FileID, LinkTally> tallies;
    std::uint64_t entriesRead = 0;
    while (FTSENT *entry = walker->read()) {
        if (++entriesRead % cancellationInterval == 0 && stop.stop_requested())
            return std::nullopt;
        if (!counts(entry))
            continue;
        const FileStat stat = FileStat::from(*entry->fts_statp);
        // Each hard link met is an item of its own, although the file's bytes count once.
        ++result.itemCount;
        if (stat.kind != FileKind::regularFile) {
            result.reclaimableBytes += stat.allocatedBytes;
            continue;
        }
        const std::int64_t allocated = stat.allocatedBytes;
        std::int64_t privateBytes = 0;
        if (allocated > 0) {
            const auto reported = privateSize(std::string_view(entry->fts_path, entry->fts_pathlen));
            // Without an answer from privateSize the whole allocation counts as private; the clamp
            // keeps the shared remainder from going negative.
            privateBytes = std::clamp(reported.value_or(allocated), std::int64_t(0), allocated);
        }
        if (stat.linkCount <= 1) {
            result.reclaimableBytes += privateBytes;
            result.sharedBytes += allocated - privateBytes;
            continue;
        }
        LinkTally &tally = tallies[stat.fileID];
        ++tally.seen;
        tally.linkCount = stat.linkCount;
        // Assigned, not added: all links name the same blocks, so a sum would count them once per
        // link.
        tally.privateBytes = privateBytes;
        tally.sharedPart = allocated - privateBytes;
    }

    for (const auto &[id, tally] : tallies) {
        // For 8192 allocated bytes and three links, meeting two adds 8192 to sharedBytes; meeting
        // all three makes the private part reclaimable.
        if (tally.seen < tally.linkCount) {
            result.sharedBytes += tally.privateBytes + tally.sharedPart; // a link lies outside: nothing is freed
        } else {
            result.reclaimableBytes += tally.privateBytes;
            result.sharedBytes += tally.sharedPart;
        }
    }
    return result;
}

} // namespace quarnel::Sizer
