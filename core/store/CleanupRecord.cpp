#include "core/store/CleanupRecord.h"

#include "core/base/ByteFormat.h"
#include "core/base/PathUtil.h"

#include <algorithm>
#include <string_view>
#include <tuple>
#include <unordered_map>
#include <utility>
#include <vector>

namespace quarnel
{

namespace
{

// Lines of older versions carry no cleanup id; lines written within this many seconds of each other count as one
// cleanup.
constexpr double legacyGroupWindow = 120;

} // namespace

CleanupRecord::CleanupRecord(
    std::string id, CleanupLogEntry entry, bool nameTaken, bool cleanedAgain, std::optional<std::string> cleanupID)
    : id(std::move(id))
    , entry(std::move(entry))
    , nameTaken(nameTaken)
    , cleanedAgain(cleanedAgain)
{
    if (cleanupID)
        this->cleanupID = std::move(*cleanupID);
    else if (this->entry.cleanupID)
        this->cleanupID = *this->entry.cleanupID;
    else
        this->cleanupID = this->id;
}

CleanupRecord::State CleanupRecord::state() const
{
    if (nameTaken)
        return State::notInTrash;
    if (!entry.trashPath)
        return State::locationUnknown;
    const std::optional<FileStat> status = FileStat::lstat(*entry.trashPath);
    if (!status)
        return State::notInTrash;
    if (!entry.fileID)
        return State::inTrash;
    return status->fileID == *entry.fileID ? State::inTrash : State::notInTrash;
}

std::string CleanupRecord::projectFolder() const
{
    return entry.projectPath ? *entry.projectPath : PathUtil::parent(entry.originalPath);
}

std::vector<CleanupRecord> CleanupLog::records(std::vector<CleanupLogEntry> entries)
{
    struct Line {
        size_t position; // in `entries`
        size_t group; // in `groups`
        bool nameTaken = false;
        bool cleanedAgain = false;
    };

    std::vector<Line> lines;
    lines.reserve(entries.size());
    std::vector<std::string> groups;
    // The latest line with each Trash path. Earlier ones were marked when the next one came, so one position per key
    // is enough and the fold stays linear. The keys point into `entries`, which stay put.
    std::unordered_map<std::string_view, size_t> lastWithTrashPath;
    lastWithTrashPath.reserve(entries.size());
    // Each identity with its line, sorted after the loop: lines that came in file order, and one sort, cost less
    // than a hash table, whose random accesses a long log pays for at every line.
    std::vector<std::pair<FileID, size_t>> identities;
    identities.reserve(entries.size());
    std::unordered_map<std::string_view, size_t> groupOfCleanupID;
    constexpr size_t noGroup = static_cast<size_t>(-1);
    size_t legacyGroup = noGroup; // the open one, in `groups`
    Date legacyLast;

    for (size_t position = 0; position < entries.size(); ++position) {
        const CleanupLogEntry &entry = entries[position];
        if (entry.action == CleanupLogEntry::Action::restored) {
            legacyGroup = noGroup;
            continue;
        }
        const size_t line = lines.size();
        lines.push_back({position, 0});
        if (entry.fileID)
            identities.emplace_back(*entry.fileID, line);
        if (entry.trashPath) {
            const auto [earlier, isNew] = lastWithTrashPath.try_emplace(*entry.trashPath, line);
            if (!isNew) {
                lines[earlier->second].nameTaken = true;
                earlier->second = line;
            }
        }

        if (entry.cleanupID) {
            const auto [group, isNew] = groupOfCleanupID.try_emplace(*entry.cleanupID, groups.size());
            if (isNew)
                groups.push_back(*entry.cleanupID);
            lines.back().group = group->second;
            legacyGroup = noGroup;
        } else {
            const double sinceLast = legacyGroup != noGroup ? entry.date.secondsSince(legacyLast) : -1;
            if (legacyGroup == noGroup || sinceLast < 0 || sinceLast > legacyGroupWindow) {
                legacyGroup = groups.size();
                groups.push_back("legacy:" + std::to_string(position));
            }
            legacyLast = entry.date;
            lines.back().group = legacyGroup;
        }
    }
    lastWithTrashPath.clear();
    groupOfCleanupID.clear();

    // Every line but the last with one identity: that folder was put back and cleaned again later.
    std::ranges::sort(identities, [](const auto &a, const auto &b) {
        return std::tie(a.first.device, a.first.inode, a.second) < std::tie(b.first.device, b.first.inode, b.second);
    });
    for (size_t i = 0; i + 1 < identities.size(); ++i) {
        if (identities[i].first == identities[i + 1].first)
            lines[identities[i].second].cleanedAgain = true;
    }
    identities.clear();

    std::vector<CleanupRecord> records;
    records.reserve(lines.size());
    for (size_t line = lines.size(); line-- > 0;) {
        CleanupLogEntry &entry = entries[lines[line].position];
        std::string id = std::to_string(lines[line].position) + ":" + entry.originalPath;
        records.emplace_back(std::move(id),
            std::move(entry),
            lines[line].nameTaken,
            lines[line].cleanedAgain,
            groups[lines[line].group]);
    }
    return records;
}

CleanupLog::Totals CleanupLog::lifetimeTotals() const
{
    std::vector<CleanupRecord> counted;
    for (CleanupRecord &record : records(read().entries)) {
        if (!record.cleanedAgain)
            counted.push_back(std::move(record));
    }
    return Totals{saturatingSum(counted,
                      [](const CleanupRecord &record) {
                          return record.entry.bytes;
                      }),
        static_cast<std::int64_t>(counted.size())};
}

} // namespace quarnel
