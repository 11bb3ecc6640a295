#pragma once

#include "core/rules/ActivitySettings.h"
#include "core/rules/RuleCategory.h"

#include <array>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace quarnel
{

/// One scan location, identified by `path`. Equality is over both fields.
struct ScanRoot {
    /// Absolute; resolved through realpath when it was stored.
    std::string path;
    /// Bookmark bytes (core/store/Bookmark.h) of the folder; absent when none could be made.
    std::optional<std::string> bookmark;

    bool operator==(const ScanRoot &) const = default;

    /// A location for the absolute `path`: realpath of it, or, where that fails, the path with "." and ".."
    /// components and repeated or trailing "/" removed; with a bookmark of the folder when one can be made. A path
    /// that is not valid UTF-8 gets no bookmark, and settings holding it cannot be saved: refuse it before.
    static ScanRoot fromPath(const std::string &path);

    /// Follows the folder through its bookmark: a renamed folder gives the new path, and a stale bookmark is
    /// replaced by a fresh one (absent when none can be made). Without a bookmark, or when it does not decode or
    /// leads to a path that is not valid UTF-8, nothing changes. Returns whether the (possibly new) path exists,
    /// that is whether realpath of it succeeds. Touches the disk; never throws.
    bool resolve();
};

/// One ignored path, identified by `path`.
struct IgnoreEntry {
    enum class Kind {
        project,
        folder,
    };

    std::string path;
    Kind kind = Kind::folder;

    bool operator==(const IgnoreEntry &) const = default;
};

std::string_view rawValue(IgnoreEntry::Kind kind);

/// "project" and "folder" only.
std::optional<IgnoreEntry::Kind> ignoreEntryKindFromRaw(std::string_view raw);

/// The settings record, as settings.json stores it. Default construction gives the defaults.
struct AppSettings {
    /// The choices offered for `minorEcosystemPercent`.
    static constexpr std::array<int, 6> minorEcosystemPercentChoices = {0, 1, 2, 3, 5, 10};

    /// In the user's order.
    std::vector<ScanRoot> scanRoots;
    std::vector<IgnoreEntry> ignored;
    std::set<RuleCategory> disabledCategories;
    bool dryRun = false;
    bool showMenuBarExtra = true;
    ActivitySettings activity;
    /// Below this share of a project's source bytes an ecosystem counts as minor in displays; 0 ... 100 when read.
    int minorEcosystemPercent = 3;

    bool operator==(const AppSettings &) const = default;

    /// Every category except the disabled ones.
    std::set<RuleCategory> enabledCategories() const;

    /// `minorEcosystemPercent` / 100.
    double minorEcosystemFraction() const { return minorEcosystemPercent / 100.0; }
};

} // namespace quarnel

/// The path, then a presence flag and the bookmark bytes.
template <>
struct std::hash<quarnel::ScanRoot> {
    size_t operator()(const quarnel::ScanRoot &root) const noexcept;
};

/// The path, then the kind.
template <>
struct std::hash<quarnel::IgnoreEntry> {
    size_t operator()(const quarnel::IgnoreEntry &entry) const noexcept;
};
