#pragma once

#include "core/base/FileStat.h"

#include <optional>
#include <string>
#include <vector>

namespace quarnel
{

/// One level of a folder as the rule matcher sees it: every entry, hidden ones included ("." and ".." never),
/// in the order the system returned them, names kept as bytes.
struct DirListing {
    struct Child {
        std::string name;
        /// From lstat of the entry: a symbolic link is `symlink` whatever it points to.
        FileKind kind = FileKind::other;

        bool operator==(const Child &) const = default;
    };

    /// The folder that was read.
    std::string path;
    std::vector<Child> children;

    bool operator==(const DirListing &) const = default;

    /// Lists `path` and lstats each entry. Never fails: a folder that cannot be opened or read through has no
    /// children, and an entry whose lstat fails is left out. The folder itself is opened following a symbolic link.
    static DirListing read(const std::string &path);

    /// Only the entry names, without per-entry status; absent when the folder cannot be opened or read through.
    static std::optional<std::vector<std::string>> entryNames(const std::string &path);
};

} // namespace quarnel
