#include "core/store/CleanupLog.h"

#include "core/base/ByteFormat.h"
#include "core/base/ErrorText.h"
#include "core/base/FileIO.h"
#include "core/base/PathUtil.h"
#include "core/base/Utf8.h"
#include "core/store/CleanupLogJson.h"
#include "core/store/CleanupLogScanner.h"
#include "core/store/CleanupRecord.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <optional>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <system_error>
#include <tuple>
#include <unistd.h>
#include <unordered_map>
#include <utility>
#include <vector>

namespace quarnel
{

namespace
{

using FileIO::throwError;

// A real line is one flat object with a nested identity: a dozen values, two levels.
constexpr JsonRead::Limits lineLimits{8, 1024};

void requireUTF8(const std::string &text, std::string_view key)
{
    if (!isValidUTF8(text))
        throwError(EILSEQ, "cleanup log: not valid UTF-8: ", key);
}

void requireUTF8(const std::optional<std::string> &text, std::string_view key)
{
    if (text)
        requireUTF8(*text, key);
}

} // namespace

std::string_view rawValue(CleanupLogEntry::Action action)
{
    switch (action) {
    case CleanupLogEntry::Action::trashed:
        return "trashed";
    case CleanupLogEntry::Action::restored:
        return "restored";
    }
    return "trashed";
}

std::optional<CleanupLogEntry::Action> cleanupLogEntryActionFromRaw(std::string_view raw)
{
    for (auto action : {CleanupLogEntry::Action::trashed, CleanupLogEntry::Action::restored}) {
        if (rawValue(action) == raw)
            return action;
    }
    return std::nullopt;
}

std::string CleanupLog::encodeLine(const CleanupLogEntry &entry)
{
    requireUTF8(entry.originalPath, "originalPath");
    requireUTF8(entry.trashPath, "trashPath");
    requireUTF8(entry.ruleID, "ruleID");
    requireUTF8(entry.projectPath, "projectPath");
    requireUTF8(entry.markerDir, "markerDir");
    requireUTF8(entry.cleanupID, "cleanupID");
    std::string compact;
    try {
        compact = toJson(entry).dump();
    } catch (const Json::exception &error) {
        throwError(EILSEQ, "cleanup log: ", error.what());
    }
    // Outside strings a compact object holds no "/", so every one of them is a path separator inside a string.
    std::string line;
    line.reserve(compact.size() + compact.size() / 8);
    for (const char c : compact) {
        if (c == '/')
            line += '\\';
        line += c;
    }
    return line;
}

Decoded<CleanupLogEntry> CleanupLog::decodeLine(std::string_view line)
{
    if (std::optional<CleanupLogEntry> entry = CleanupLogScanner::scan(line))
        return {std::move(entry), {}};
    std::string error;
    const std::optional<Json> json = JsonRead::parse(line, &error, lineLimits);
    if (!json)
        return {std::nullopt, error};
    return decodeCleanupLogEntry(*json);
}

void CleanupLog::append(const std::vector<CleanupLogEntry> &entries) const
{
    if (entries.empty())
        return;
    std::string buffer;
    for (const auto &entry : entries) {
        buffer += encodeLine(entry);
        buffer += '\n';
    }

    FileIO::makeDirectories(PathUtil::parent(fileURL), 0755);
    FileDescriptor file(::open(fileURL.c_str(), O_RDWR | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0644));
    if (!file.isOpen())
        throwError(errno, "open ", fileURL);

    struct stat status {
    };

    if (::fstat(file.get(), &status) != 0)
        throwError(errno, "fstat ", fileURL);
    // A pipe or device here could block the append forever.
    if (!S_ISREG(status.st_mode))
        throwError(EINVAL, "not a regular file: ", fileURL);

    const off_t end = ::lseek(file.get(), 0, SEEK_END);
    if (end < 0)
        throwError(errno, "seek ", fileURL);
    if (end > 0) {
        char last = 0;
        ssize_t n;
        do
            n = ::pread(file.get(), &last, 1, end - 1);
        while (n < 0 && errno == EINTR);
        if (n < 0)
            throwError(errno, "read ", fileURL);
        // End a line that an earlier failed append left open, so the new lines do not merge into it.
        if (n == 0 || last != '\n')
            buffer.insert(buffer.begin(), '\n');
    }
    FileIO::writeAll(file.get(), buffer, fileURL);
    file.closeChecked();
}

namespace
{

// How much of what a read took ends its mark: a rewrite that changed or moved these bytes is read whole.
constexpr std::size_t markedTailBytes = 4096;

// 64-bit FNV-1a: not a guard against anyone, only against a file rewritten in place by chance.
std::uint64_t digestOf(std::string_view bytes)
{
    std::uint64_t hash = 0xcbf29ce484222325ULL;
    for (const char c : bytes) {
        hash ^= static_cast<unsigned char>(c);
        hash *= 0x100000001b3ULL;
    }
    return hash;
}

// The last `markedTailBytes` of `before` followed by `after`, without joining them whole.
std::string lastBytes(std::string_view before, std::string_view after)
{
    if (after.size() >= markedTailBytes)
        return std::string(after.substr(after.size() - markedTailBytes));
    const std::size_t keep = std::min(before.size(), markedTailBytes - after.size());
    std::string joined(before.substr(before.size() - keep));
    joined.append(after);
    return joined;
}

// The bytes of `file` just before `end` (as many as a mark covers); absent when they cannot all be read.
std::optional<std::string> bytesBefore(int file, std::int64_t end)
{
    const std::int64_t begin = std::max<std::int64_t>(0, end - static_cast<std::int64_t>(markedTailBytes));
    std::string bytes(static_cast<std::size_t>(end - begin), '\0');
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::pread(file, bytes.data() + done, bytes.size() - done, static_cast<off_t>(begin) + done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return std::nullopt;
        done += static_cast<std::size_t>(n);
    }
    return bytes;
}

// Where `readLines` stopped: just past the last line feed, and whether bytes of an unfinished line followed it.
struct LinesEnd {
    std::int64_t afterLastLineFeed = 0;
    bool unfinished = false;
};

// Decodes the lines from `start` to the end of the file into `contents`. Lines are decoded chunk by chunk, so a
// long log never sits in memory twice, and a line is held whole only up to the longest one read: a damaged log with
// a huge line costs neither its size in memory nor a parse. A last line without its line feed counts only when
// `takeUnfinished` is set. `tail`, when given, holds the bytes just before `start` and is left holding those just
// before the returned end (`markedTailBytes` at most).
LinesEnd readLines(int file,
    off_t start,
    const std::string &path,
    CleanupLog::Contents &contents,
    bool takeUnfinished,
    std::string *tail = nullptr)
{
    auto addLine = [&contents](std::string_view line) {
        if (line.empty())
            return;
        Decoded<CleanupLogEntry> decoded = CleanupLog::decodeLine(line);
        if (decoded.value)
            contents.entries.push_back(std::move(*decoded.value));
        else
            ++contents.unreadableLines;
    };
    std::string chunk(size_t{1} << 20, '\0');
    std::string partial; // a line that continues in the next chunk
    bool overlong = false; // the current line is longer than any real one: skipped to its end
    bool inLine = false; // bytes of a line not ended yet were read
    off_t offset = start;
    LinesEnd end{static_cast<std::int64_t>(start), false};
    std::string recent = tail != nullptr ? *tail : std::string(); // the last bytes read, up to the chunk
    for (;;) {
        const ssize_t n = ::pread(file, chunk.data(), chunk.size(), offset);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            throwError(errno, "read ", path);
        if (n == 0)
            break;
        const std::string_view text(chunk.data(), static_cast<size_t>(n));
        for (size_t begin = 0;;) {
            const size_t lineEnd = text.find('\n', begin);
            const std::string_view piece =
                text.substr(begin, lineEnd == std::string_view::npos ? std::string_view::npos : lineEnd - begin);
            if (!overlong && partial.size() + piece.size() > CleanupLog::maximumLineBytes) {
                overlong = true;
                partial.clear();
            }
            if (lineEnd == std::string_view::npos) {
                if (!overlong)
                    partial.append(piece);
                inLine = inLine || !piece.empty();
                break;
            }
            if (overlong) {
                ++contents.unreadableLines;
                overlong = false;
            } else if (partial.empty()) {
                addLine(piece);
            } else {
                partial.append(piece);
                addLine(partial);
                partial.clear();
            }
            inLine = false;
            end.afterLastLineFeed = static_cast<std::int64_t>(offset) + static_cast<std::int64_t>(lineEnd) + 1;
            begin = lineEnd + 1;
        }
        if (tail != nullptr) {
            const std::size_t lastLineFeed = text.rfind('\n');
            if (lastLineFeed != std::string_view::npos)
                *tail = lastBytes(recent, text.substr(0, lastLineFeed + 1));
            recent = lastBytes(recent, text);
        }
        offset += n;
    }
    end.unfinished = inLine;
    if (inLine && takeUnfinished) {
        if (overlong)
            ++contents.unreadableLines;
        else
            addLine(partial);
    }
    return end;
}

// Opens the log for reading and returns its status; an absent descriptor for a missing file.
std::optional<FileDescriptor> openForReading(const std::string &path, struct stat &status)
{
    // Follows a link as any reader would; a pipe opened without O_NONBLOCK could wait for a writer forever.
    FileDescriptor file(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (!file.isOpen()) {
        if (errno == ENOENT)
            return std::nullopt;
        throwError(errno, "open ", path);
    }
    if (::fstat(file.get(), &status) != 0)
        throwError(errno, "fstat ", path);
    if (S_ISDIR(status.st_mode))
        throwError(EISDIR, path);
    if (!S_ISREG(status.st_mode))
        throwError(EINVAL, "not a regular file: ", path);
    return file;
}

} // namespace

CleanupLog::Contents CleanupLog::read() const
{
    Contents contents;
    try {
        struct stat status {
        };

        std::optional<FileDescriptor> file = openForReading(fileURL, status);
        if (!file)
            return contents;
        readLines(file->get(), 0, fileURL, contents, true);
    } catch (const std::system_error &error) {
        return Contents{{}, 0, errorDescription(error.code().value())};
    } catch (const std::bad_alloc &) {
        return Contents{{}, 0, errorDescription(ENOMEM)};
    }
    return contents;
}

CleanupLog::Increment CleanupLog::readSince(const std::optional<ReadMark> &mark) const
{
    Increment increment;
    try {
        struct stat status {
        };

        std::optional<FileDescriptor> file = openForReading(fileURL, status);
        if (!file) {
            increment.whole = true;
            return increment;
        }
        const FileID identity = fileIDOf(status);
        // The same file, as long, can still have been rewritten in place (by an editor or a sync tool): only when
        // the bytes that ended the last read are still there is the rest taken as appended.
        std::optional<std::string> tail;
        if (mark && mark->identity == identity && static_cast<std::int64_t>(status.st_size) >= mark->offset)
            tail = bytesBefore(file->get(), mark->offset);
        if (tail && digestOf(*tail) == mark->tailDigest) {
            Contents added;
            const LinesEnd end =
                readLines(file->get(), static_cast<off_t>(mark->offset), fileURL, added, false, &*tail);
            // A line still being written (or left open by a failed append) is read with the whole file later, as a
            // whole read would have read it.
            if (!end.unfinished) {
                increment.contents = std::move(added);
                increment.mark = ReadMark{identity, end.afterLastLineFeed, digestOf(*tail)};
                return increment;
            }
        }
        increment.whole = true;
        std::string wholeTail;
        const LinesEnd end = readLines(file->get(), 0, fileURL, increment.contents, true, &wholeTail);
        if (!end.unfinished)
            increment.mark = ReadMark{identity, end.afterLastLineFeed, digestOf(wholeTail)};
    } catch (const std::system_error &error) {
        return Increment{Contents{{}, 0, errorDescription(error.code().value())}, true, std::nullopt};
    } catch (const std::bad_alloc &) {
        return Increment{Contents{{}, 0, errorDescription(ENOMEM)}, true, std::nullopt};
    }
    return increment;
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
            if (legacyGroup == noGroup || sinceLast < 0 || sinceLast > legacyCleanupWindow) {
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
