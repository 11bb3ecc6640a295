#pragma once

#include "core/rules/Ecosystem.h"
#include "core/rules/RuleCategory.h"

#include <memory>
#include <set>
#include <string>
#include <vector>

namespace quarnel
{

namespace DirectoryReader
{
struct Listing;
} // namespace DirectoryReader

/// What an artifact must be on disk. Every catalog rule is a `directory`; `file` exists for the matcher.
enum class ArtifactKind {
    directory,
    file,
};

/// Where the markers that qualify an artifact must be found.
struct MarkerScope {
    enum class Kind {
        /// The marker folder holds an entry matching one of `patterns`; the artifact is at the rule's
        /// `artifactPath` inside it.
        sameDirectory,
        /// The marker folder's entries make it a project of `ecosystem`; the artifact may lie at any depth below it
        /// and is named `artifactPath`.
        ancestor,
    };

    Kind kind = Kind::sameDirectory;
    /// Name patterns, for `sameDirectory` only.
    std::vector<std::string> patterns;
    /// For `ancestor` only.
    Ecosystem ecosystem = Ecosystem::dotnet;

    bool operator==(const MarkerScope &) const = default;

    static MarkerScope sameDirectory(std::vector<std::string> patterns)
    {
        return MarkerScope{Kind::sameDirectory, std::move(patterns), Ecosystem::dotnet};
    }

    static MarkerScope ancestor(Ecosystem ecosystem) { return MarkerScope{Kind::ancestor, {}, ecosystem}; }
};

/// One expected child of a folder. Patterns follow `PathUtil::matchesPattern`.
struct Entry {
    enum class Kind {
        file, // a regular file whose name matches `pattern`
        dir, // a folder (not a link to one) whose name matches `pattern`
        dirContaining, // such a folder whose own listing satisfies `inner`
    };

    Kind kind = Kind::file;
    std::string pattern;
    /// Set for `dirContaining` only; nested entries are immutable and may be shared.
    std::shared_ptr<const Entry> inner;

    static Entry file(std::string pattern) { return Entry{Kind::file, std::move(pattern), nullptr}; }

    static Entry dir(std::string pattern) { return Entry{Kind::dir, std::move(pattern), nullptr}; }

    static Entry dirContaining(std::string pattern, Entry inner)
    {
        return Entry{Kind::dirContaining, std::move(pattern), std::make_shared<const Entry>(std::move(inner))};
    }

    /// True when some child of the listing satisfies the entry, trying children in order. `dirContaining` lists
    /// each matching child folder afresh. Reads the disk; never throws.
    bool isSatisfied(const DirectoryReader::Listing &listing) const;

    /// Compares nested entries by value.
    bool operator==(const Entry &other) const
    {
        if (kind != other.kind || pattern != other.pattern)
            return false;
        if (!inner || !other.inner)
            return !inner && !other.inner;
        return *inner == *other.inner;
    }
};

/// The content check of a candidate artifact.
struct Validator {
    enum class Kind {
        containsAny, // some entry of `entries` is satisfied by the candidate's listing (none given: false)
        containsAll, // every entry of `entries` is satisfied (none given: true)
        anyChildDirContains, // some child folder's listing satisfies `entries[0]`
        onlyEntries, // every entry but ".DS_Store" matches one of `allowed`, and one matches `required`
        sibling, // `relativePath` beside the candidate is a regular file
        noSibling, // `relativePath` beside the candidate is missing (ENOENT or ENOTDIR)
        any, // some of `validators` holds (none given: false)
        all, // every one of `validators` holds (none given: true)
        markerOnly, // always true: the marker test is the whole qualification
        regularFile, // the candidate itself is a regular file
    };

    Kind kind = Kind::markerOnly;
    /// For `containsAny` and `containsAll`; exactly one for `anyChildDirContains`.
    std::vector<Entry> entries;
    /// For `onlyEntries`.
    std::vector<std::string> allowed;
    std::string required;
    /// For `sibling` and `noSibling`: relative to the candidate's parent folder.
    std::string relativePath;
    /// For `any` and `all`.
    std::vector<Validator> validators;

    bool operator==(const Validator &) const = default;

    /// True when the candidate at `path` satisfies the validator. Reads the disk (never follows a symbolic link
    /// found inside the candidate) and stops at the first deciding result; never throws.
    bool evaluate(const std::string &path) const;

    static Validator containsAny(std::vector<Entry> entries)
    {
        Validator validator = of(Kind::containsAny);
        validator.entries = std::move(entries);
        return validator;
    }

    static Validator containsAll(std::vector<Entry> entries)
    {
        Validator validator = of(Kind::containsAll);
        validator.entries = std::move(entries);
        return validator;
    }

    static Validator anyChildDirContains(Entry entry)
    {
        Validator validator = of(Kind::anyChildDirContains);
        validator.entries.push_back(std::move(entry));
        return validator;
    }

    static Validator onlyEntries(std::vector<std::string> allowed, std::string required)
    {
        Validator validator = of(Kind::onlyEntries);
        validator.allowed = std::move(allowed);
        validator.required = std::move(required);
        return validator;
    }

    static Validator sibling(std::string relativePath)
    {
        Validator validator = of(Kind::sibling);
        validator.relativePath = std::move(relativePath);
        return validator;
    }

    static Validator noSibling(std::string relativePath)
    {
        Validator validator = of(Kind::noSibling);
        validator.relativePath = std::move(relativePath);
        return validator;
    }

    static Validator any(std::vector<Validator> validators)
    {
        Validator validator = of(Kind::any);
        validator.validators = std::move(validators);
        return validator;
    }

    static Validator all(std::vector<Validator> validators)
    {
        Validator validator = of(Kind::all);
        validator.validators = std::move(validators);
        return validator;
    }

    static Validator markerOnly() { return of(Kind::markerOnly); }

    static Validator regularFile() { return of(Kind::regularFile); }

private:
    static Validator of(Kind kind)
    {
        Validator validator;
        validator.kind = kind;
        return validator;
    }
};

/// One cleanup rule of the fixed catalog (`RuleCatalog::all()`), identified by `id`. Never changed after the
/// catalog is built.
struct CleanupRule {
    /// Family and name joined by a dot: "node.node_modules", "cmake.clion-debug".
    std::string id;
    RuleCategory category = RuleCategory::nodeDependencies;
    /// Relative to the marker folder: one folder name, or two joined by "/" ("vendor/bundle").
    std::string artifactPath;
    ArtifactKind kind = ArtifactKind::directory;
    MarkerScope markers;
    Validator validator;
    Confidence confidence = Confidence::safe;
    /// Protected names that may stand directly inside the artifact without blocking it.
    std::set<std::string> allowedProtectedEntries;
    /// One plain sentence: what the artifact is.
    std::string reason;
    /// One Markdown sentence (commands in backquotes): how the project's tools recreate it.
    std::string recovery;

    bool operator==(const CleanupRule &) const = default;

    /// The ecosystem of the rule's category.
    Ecosystem ecosystem() const { return quarnel::ecosystem(category); }
};

} // namespace quarnel
