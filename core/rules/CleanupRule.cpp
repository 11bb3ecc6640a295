/*
 * Tests a candidate path on disk against a tree of conditions. `Validator::evaluate` picks the
 * test by kind: the content kinds list the folder and check its children, the sibling kinds look
 * beside it, and `any` and `all` pass the same path on to nested validators. `Entry::isSatisfied`
 * works on a listing already read and goes one folder deeper for each nested entry.
 */
#include "core/rules/CleanupRule.h"

#include "core/base/DirectoryReader.h"
#include "core/base/FileStat.h"
#include "core/base/PathUtil.h"

#include <algorithm>

namespace quarnel
{

namespace
{

bool isKind(const std::string &path, FileKind kind)
{
    // A path that cannot be examined counts as not of the kind, and a symbolic link is judged as a
    // link, not by its target.
    const auto status = FileStat::lstat(path);
    return status && status->kind == kind;
}

} // namespace

bool Entry::isSatisfied(const DirectoryReader::Listing &listing) const
{
    for (const DirectoryReader::Listing::Child &child : listing.children) {
        switch (kind) {
        case Kind::file:
            if (child.kind == FileKind::regularFile && PathUtil::matchesPattern(child.name, pattern))
                return true;
            break;
        case Kind::dir:
            if (child.kind == FileKind::directory && PathUtil::matchesPattern(child.name, pattern))
                return true;
            break;
        case Kind::dirContaining:
            // Kind and name are tested first, so only matching folders cost another directory
            // read. Without `inner` the entry can never be satisfied.
            if (child.kind == FileKind::directory && PathUtil::matchesPattern(child.name, pattern) && inner
                && inner->isSatisfied(DirectoryReader::read(PathUtil::join(listing.path, child.name))))
                return true;
            break;
        }
    }
    return false;
}

bool Validator::evaluate(const std::string &path) const
{
    switch (kind) {
    case Kind::containsAny: {
        if (entries.empty())
            return false;
        const DirectoryReader::Listing listing = DirectoryReader::read(path);
        return std::ranges::any_of(entries, [&](const Entry &entry) {
            return entry.isSatisfied(listing);
        });
    }
    case Kind::containsAll: {
        // Answers without touching the disk, so even a path that does not exist passes.
        if (entries.empty())
            return true;
        // One listing serves all entries. Entries are not paired off with children: a single child
        // may satisfy several of them.
        const DirectoryReader::Listing listing = DirectoryReader::read(path);
        return std::ranges::all_of(entries, [&](const Entry &entry) {
            return entry.isSatisfied(listing);
        });
    }
    case Kind::anyChildDirContains: {
        if (entries.empty())
            return false;
        const DirectoryReader::Listing listing = DirectoryReader::read(path);
        return std::ranges::any_of(listing.children, [&](const DirectoryReader::Listing::Child &child) {
            return child.kind == FileKind::directory
                && entries.front().isSatisfied(DirectoryReader::read(PathUtil::join(path, child.name)));
        });
    }
    case Kind::onlyEntries: {
        const DirectoryReader::Listing listing = DirectoryReader::read(path);
        // An empty folder fails, since nothing sets this. With `allowed` {a, b} and `required` a,
        // the children {a, b} pass, {b} fails and {a, c} fails.
        bool requiredSeen = false;
        for (const DirectoryReader::Listing::Child &child : listing.children) {
            // Finder's folder-view file appears anywhere a folder was looked at and says nothing about it.
            if (child.name == ".DS_Store")
                continue;
            const bool allowedName = std::ranges::any_of(allowed, [&](const std::string &pattern) {
                return PathUtil::matchesPattern(child.name, pattern);
            });
            // Tested before `required`, so a required name must also match a pattern in `allowed`,
            // or its presence fails the candidate.
            if (!allowedName)
                return false;
            if (!requiredSeen && PathUtil::matchesPattern(child.name, required))
                requiredSeen = true;
        }
        return requiredSeen;
    }
    case Kind::sibling:
        return isKind(PathUtil::join(PathUtil::parent(path), relativePath), FileKind::regularFile);
    case Kind::noSibling:
        // Not the opposite of `sibling`: when a folder stands at that path, both kinds are false.
        return FileStat::isMissing(PathUtil::join(PathUtil::parent(path), relativePath));
    case Kind::any:
        // Stops at the first validator that holds, so putting cheap ones first saves directory
        // reads.
        return std::ranges::any_of(validators, [&](const Validator &validator) {
            return validator.evaluate(path);
        });
    case Kind::all:
        return std::ranges::all_of(validators, [&](const Validator &validator) {
            return validator.evaluate(path);
        });
    case Kind::markerOnly:
        return true;
    case Kind::regularFile:
        return isKind(path, FileKind::regularFile);
    }
    return false;
}

} // namespace quarnel
