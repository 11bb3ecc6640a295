#pragma once

#include "core/base/Date.h"
#include "core/base/FileStat.h"
#include "core/base/JsonTypes.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quarnel
{

struct CleanupRecord; // core/store/CleanupRecord.h

/// One line of the cleanup log: an item moved to the Trash, or (written by other tools) put back.
struct CleanupLogEntry {
    enum class Action {
        trashed,
        restored, // understood on reading; the application never writes it
    };

    Date date;
    Action action = Action::trashed;
    std::string originalPath;
    /// Absent when the move's place in the Trash was not known.
    std::optional<std::string> trashPath;
    std::int64_t bytes = 0;
    std::string ruleID;
    std::optional<std::string> projectPath;
    std::optional<std::string> markerDir;
    std::optional<FileID> fileID;
    /// Shared by every line of one cleanup run; absent in lines of older versions.
    std::optional<std::string> cleanupID;

    bool operator==(const CleanupLogEntry &) const = default;
};

std::string_view rawValue(CleanupLogEntry::Action action);

/// "trashed" and "restored" only.
std::optional<CleanupLogEntry::Action> cleanupLogEntryActionFromRaw(std::string_view raw);

/// The largest "bytes" a line may hold (2^50); larger or negative values make a line unreadable.
inline constexpr std::int64_t maximumLoggedBytes = std::int64_t{1} << 50;

/// The append-only log of everything moved to the Trash ("cleanup-log.jsonl"), one compact JSON object per line.
/// Holds only the file's location; every call opens, uses and closes the file. Not locked: one cleanup appends at a
/// time, and reads may come from any thread.
struct CleanupLog {
    /// What a read found. A damaged line only counts in `unreadableLines`; the lines around it still read.
    struct Contents {
        std::vector<CleanupLogEntry> entries; // file order
        std::int64_t unreadableLines = 0;
        /// The error's description when the file exists but could not be read; absent for a missing file.
        std::optional<std::string> readError;

        bool operator==(const Contents &) const = default;
    };

    struct Totals {
        std::int64_t bytes = 0; // saturating at the largest 64-bit value
        std::int64_t count = 0;

        bool operator==(const Totals &) const = default;
    };

    /// Longer lines are counted unreadable without being parsed or held whole; real lines are well under 1 KiB.
    static constexpr std::size_t maximumLineBytes = 64 * 1024;

    /// The absolute path of the log file.
    std::string fileURL;

    bool operator==(const CleanupLog &) const = default;

    /// One line without its line feed: compact, keys sorted, every "/" written as "\/". Throws `std::system_error`
    /// with EILSEQ when a string is not valid UTF-8, so that no line is written that readers would reject.
    static std::string encodeLine(const CleanupLogEntry &entry);

    /// One line (either form of "/"); fails for anything `cleanupLogEntryFromJson` refuses, that is not JSON, holds
    /// a NUL byte, or nests or holds more than any real line (8 levels, 1024 values).
    static Decoded<CleanupLogEntry> decodeLine(std::string_view line);

    /// Appends the entries as whole lines: all are encoded before the file is touched, the folder is created when
    /// missing, and a last line left without its line feed by an earlier failure is ended first. Writes every byte
    /// or throws `std::system_error` (encoding, folder, open, read, write and close errors; ELOOP for a symbolic
    /// link in place of the file, EINVAL for something that is no regular file). An empty list touches nothing.
    void append(const std::vector<CleanupLogEntry> &entries) const;

    /// The whole log. Never throws: a missing file is an empty log, any other failure sets `readError`, and lines
    /// that do not decode, or are longer than `maximumLineBytes`, are counted. Reads the file in chunks of 1 MiB;
    /// memory holds the entries, one chunk and at most one line.
    Contents read() const;

    /// Where a read of the log stopped: the file it read (its identity), the end of its last whole line, and a
    /// checksum of the last bytes (4 KiB at most) before that end.
    struct ReadMark {
        FileID identity;
        std::int64_t offset = 0;
        std::uint64_t tailDigest = 0;

        bool operator==(const ReadMark &) const = default;
    };

    /// What `readSince` found.
    struct Increment {
        /// The lines after the mark, or every line when `whole` is set.
        Contents contents;
        /// The file was read from its start: there was no mark, the file is another one or shorter than the mark,
        /// the bytes before the mark changed, the new bytes end inside a line, or it is missing or unreadable.
        bool whole = false;
        /// Where the next read may start; absent when the next read must be whole (no file, a read error, a last line
        /// without its line feed).
        std::optional<ReadMark> mark;

        bool operator==(const Increment &) const = default;
    };

    /// The lines appended since `mark` when the file is still the one it names, at least as long, and the bytes
    /// just before the mark are as they were (a rewrite in place that kept the mark's last 4 KiB where they were
    /// and changed only bytes before them goes unseen); otherwise the whole log, as `read` reads it. Never throws.
    Increment readSince(const std::optional<ReadMark> &mark) const;

    /// Folds entries in file order into History records, newest first. Linear in the number of entries; pass the
    /// entries with std::move when they are not needed any more, to spare a copy of each.
    static std::vector<CleanupRecord> records(std::vector<CleanupLogEntry> entries);

    /// The bytes and number of records in the whole log, leaving out records of items that were cleaned again
    /// later. Reads the log; read errors and unreadable lines contribute nothing.
    Totals lifetimeTotals() const;
};

} // namespace quarnel
