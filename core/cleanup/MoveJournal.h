#pragma once

#include "core/base/FileIO.h"
#include "core/base/UserFolders.h"
#include "core/store/CleanupLog.h"

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>

namespace quarnel
{

/// The moves under way, in a small file beside the cleanup log, so that a run cut short (SIGKILL, a lost session, the
/// out-of-memory killer) can be settled at the next start as if each item had moved whole and been logged, or never
/// moved. Each move is noted before its rename and noted again once it is settled (logged, gone back, or never made);
/// what `settle` finds begun and never ended it finishes from the disk:
///
/// - a move to the Trash whose item stands in the Trash's files folder (its identity, under an info file naming its
///   original path) without a log line of its cleanup gets its line, with its Trash path, the size and the time noted
///   before the move;
/// - an info file naming its original path, written since that move began, whose item never reached the Trash is
///   removed;
/// - a Put Back whose item left the Trash and stands at its original path (its identity) has its info file removed;
///   one whose item is still in the Trash is left as it was.
///
/// Lines are "begin KEY JSON" (a log line as `CleanupLog::encodeLine` writes it, the Trash path, for Put Back, being
/// the one it leaves) and "end KEY"; a line cut short by a crash is passed over. Each line goes out in one write to a
/// file opened for appending, so a killed process leaves whole lines; nothing is flushed to the disk (the log is not
/// either): what a process death leaves, the kernel still writes. The file is removed once everything in it is
/// settled. Not locked: one run per journal at a time, and `settle` never while a run writes the same journal.
class MoveJournal
{
public:
    enum class Kind {
        trash, // "cleanup-journal.jsonl": the cleanups' moves to the Trash
        putBack, // "putback-journal.jsonl": Put Back's moves out of it
    };

    /// The journal of `kind` in the folder of `log`. Touches nothing yet.
    MoveJournal(const CleanupLog &log, Kind kind);
    ~MoveJournal();
    MoveJournal(const MoveJournal &) = delete;
    MoveJournal &operator=(const MoveJournal &) = delete;

    /// The journal's file.
    const std::string &path() const { return m_path; }

    /// Notes a move about to be made, as `entry` (the log line it will have, without a Trash path for a move to the
    /// Trash) and returns its key; absent when it could not be written (the move still goes ahead: the log line
    /// right after it is what counts, the journal only covers a crash in between). Any thread.
    std::optional<std::uint64_t> begin(const CleanupLogEntry &entry);

    /// Notes that the move `key` is settled. Removes the file once every move begun is, and nothing earlier in it was
    /// left unsettled. Never throws; any thread.
    void end(std::uint64_t key) noexcept;

    /// What `settle` did.
    struct Settled {
        /// Log lines written for items found in the Trash without one.
        int logged = 0;
        /// Info files removed whose item never reached the Trash, or left it by Put Back.
        int infoFilesRemoved = 0;
        /// Moves found begun that needed nothing (logged already, or never made).
        int unchanged = 0;
        /// Why something could not be settled; the file then stays for the next time.
        std::optional<std::string> error;

        bool operator==(const Settled &) const = default;
    };

    /// Settles what a run cut short left in the journal against the Trash of `folders` and `log`, then removes the
    /// file, unless something could not be settled. Never throws. Costs nothing without the file; with it, one read
    /// of the log and of the info files whose names could be those of the journal's items.
    Settled settle(const UserFolders &folders) const;

private:
    void write(const std::string &line);

    CleanupLog m_log;
    Kind m_kind;
    std::string m_path;
    std::string m_token; // tells this journal's keys from those of a run before
    std::mutex m_mutex;
    FileDescriptor m_file;
    std::uint64_t m_nextKey = 0;
    std::uint64_t m_open = 0;
    bool m_kept = false; // something could not be written, or an earlier run's lines are still there
};

} // namespace quarnel
