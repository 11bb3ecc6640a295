#pragma once

#include "core/base/Date.h"
#include "core/git/GitIndex.h"

#include <optional>
#include <string>
#include <vector>

namespace quarnel
{

/// A project's Git metadata, read without running Git. Every read is bounded (a ".git" file of at most 4096 bytes,
/// the last 8192 bytes of the reflog, an index of at most 256 MiB), opens no symbolic link and never blocks on a
/// FIFO or device; any trouble gives an absent answer, never an error. Stateless: any thread, each call opens and
/// closes its own files.
struct GitRepository {
    /// The project folder as the caller gave it.
    std::string workTree;
    /// The folder holding the repository's metadata. Not checked to be a repository: reads there simply find nothing.
    std::string gitDir;

    bool operator==(const GitRepository &) const = default;

    /// The repository of the project folder: its ".git" folder as it is (not resolved), or the resolved target of a
    /// ".git" file whose first non-empty line is "gitdir: <path>" (a relative path is taken from the project folder;
    /// blanks and tabs around it are ignored, a carriage return is not). Absent when ".git" is missing, a symbolic
    /// link or anything else, too long, not UTF-8, or its target is empty, holds a NUL or does not resolve.
    static std::optional<GitRepository> discover(const std::string &projectPath);

    /// When HEAD last moved: the time of the newest line of "logs/HEAD" (its last 8192 bytes) that holds a finite
    /// decimal time. Absent when the reflog cannot be read, is not UTF-8 (also when the tail cuts a character), or no
    /// line gives a time.
    std::optional<Date> lastActivity() const;

    /// For each of `paths` (distinct, relative to the work tree), the number of index entries at or below it; see
    /// `GitIndex::trackedFileCounts`. An empty list gives an empty map without reading anything. Absent when the
    /// index is missing, unreadable, over 256 MiB, malformed or split. Reads the whole index into memory once.
    std::optional<TrackedFileCounts> trackedFileCounts(const std::vector<std::string> &paths) const;
};

} // namespace quarnel
