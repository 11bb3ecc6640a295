#pragma once

#include "core/base/StringHash.h"

#include <string>
#include <string_view>
#include <vector>

namespace quarnel
{

/// A set of folders asked many times whether it covers a path, as `PathUtil::isSameOrInside` against each folder
/// would answer, in time that grows with the path's depth and not with the number of folders. Built once per change
/// of the folders (the ignored paths).
class FolderSet
{
public:
    FolderSet() = default;
    explicit FolderSet(const std::vector<std::string> &folders);

    bool empty() const { return m_folders.empty(); }

    /// The same folders, however they were added.
    bool operator==(const FolderSet &) const = default;

    void add(const std::string &folder);

    /// `path` is one of the folders or lies inside one, by whole components (a folder written with a trailing "/"
    /// covers what lies below it, not the path without the "/").
    bool covers(std::string_view path) const;

    /// One of the folders lies strictly inside `path`, or is `path` with a "/" after it: something inside `path` may
    /// be covered although `path` is not.
    bool mayCoverInside(std::string_view path) const { return m_ancestors.contains(path); }

    /// Some artifact of `project`-like value lies under one of the folders; `path` is the project's own path, which
    /// the caller knows to be uncovered. Artifacts inside the project are only looked at when a folder lies inside it.
    template <typename Artifacts>
    bool coversAnyArtifact(std::string_view path, const Artifacts &artifacts) const;

private:
    StringSet m_folders;
    /// Every path that one of the folders lies strictly inside, and every folder written with a trailing "/" without
    /// it.
    StringSet m_ancestors;
};

bool isStrictlyInsideFolder(std::string_view path, std::string_view folder);

template <typename Artifacts>
bool FolderSet::coversAnyArtifact(std::string_view path, const Artifacts &artifacts) const
{
    if (m_folders.empty())
        return false;
    // A folder that covers an artifact inside an uncovered project lies inside the project, or is it with a "/".
    const bool anyInside = mayCoverInside(path);
    for (const auto &artifact : artifacts) {
        if (!anyInside && isStrictlyInsideFolder(artifact.path, path))
            continue;
        if (covers(artifact.path))
            return true;
    }
    return false;
}

} // namespace quarnel
