// The index of the known projects: which of the scanned projects the views show, where, and their search keys.
#pragma once

#include "app/model/FolderSet.h"
#include "app/model/LocalizedText.h"
#include "core/rules/Project.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace quarnel
{

struct AppModelTestAccess;

/// The outcome of a consistency check: true when every invariant holds, else `fault` says which one broke.
struct Consistency {
    std::optional<std::string> fault;

    explicit operator bool() const { return !fault; }
};

/// The known projects of a list of scanned projects: those that lie in one of the resolved scan locations and
/// outside every ignored folder, without their artifacts in ignored folders, in list order. When every project is
/// known whole the index keeps no list of its own and the known list is the scanned list itself, so each call takes
/// the scanned list the index was last computed from. Also the search key of each known project's path, and a
/// revision that grows at every change of the known list. Plain data, no signals: `LocationsModel` tells of changes.
class KnownProjects
{
public:
    /// The known list of `projects`, the list the index was last computed from.
    const std::vector<Project> &list(const std::vector<Project> &projects) const
    {
        return m_isProjects ? projects : m_known;
    }

    /// Every project is known whole: the known list is the scanned list.
    bool isProjects() const { return m_isProjects; }

    /// The search key of each known project's path, in known order.
    const std::vector<LocalizedText::FoldedText> &searchKeys() const { return m_searchKeys; }

    /// Grows by one at every change of the known list.
    std::uint64_t revision() const { return m_revision; }

    /// The resolved scan locations the list was computed with.
    const std::vector<std::string> &roots() const { return m_roots; }

    /// Computes the index from scratch; true when the known list changed (the revision then grew).
    /// `previousKnown` is the known list before the change when it was the scanned list itself and that list was
    /// just replaced; `projectsChanged` tells whether the projects changed since the last computation (absent: not
    /// changed, true also after edits in place). `preparedKeys`, when it holds one key per project, are the keys of
    /// the projects' paths made elsewhere.
    bool rebuild(const std::vector<Project> &projects,
        std::vector<std::string> roots,
        const FolderSet &ignored,
        const std::vector<Project> *previousKnown,
        std::optional<bool> projectsChanged,
        std::vector<LocalizedText::FoldedText> preparedKeys = {});

    /// After `added` joined the ignored folders `ignored`, the scan locations unchanged: takes their projects and
    /// artifacts from the known list. True when it changed.
    bool narrow(const std::vector<Project> &projects, const FolderSet &added, const FolderSet &ignored);

    /// After the projects at `edited` changed in place (paths unchanged; each index once), with neither the
    /// locations nor, while the list is the scanned one, an ignored artifact in the way: their known versions
    /// follow. True when the known list changed.
    bool followEdits(
        const std::vector<Project> &projects, const std::vector<std::size_t> &edited, const FolderSet &ignored);

    /// Which invariant does not hold against `projects` and `ignored`, in words; absent when all do: the list, its
    /// slots and the search keys are what computing them again gives. Linear in the projects and their artifacts.
    std::optional<std::string> fault(const std::vector<Project> &projects, const FolderSet &ignored) const;

    /// The project as the known list holds it: without its artifacts in `ignored`.
    static Project knownVersion(const Project &project, const FolderSet &ignored);

    /// The path lies in one of `roots` and outside every folder of `ignored`.
    static bool isKnownPath(const std::string &path, const std::vector<std::string> &roots, const FolderSet &ignored);

private:
    // Tests spoil the index on purpose, to see that `fault` names what broke.
    friend struct AppModelTestAccess;

    void rebuildSearchKeys(const std::vector<Project> &projects, std::vector<LocalizedText::FoldedText> prepared);

    static constexpr std::size_t noSlot = static_cast<std::size_t>(-1);

    /// The known list of `projects` computed whole, with each scanned project's slot in it (or `noSlot`).
    struct Computed {
        std::vector<Project> known;
        std::vector<std::size_t> places;
    };

    Computed compute(const std::vector<Project> &projects, const FolderSet &ignored) const;

    /// The known list when it is not the scanned list itself.
    std::vector<Project> m_known;
    bool m_isProjects = true;
    /// Unless `m_isProjects`: per scanned project, its place in `m_known`, or `noSlot`.
    std::vector<std::size_t> m_slots;
    std::vector<std::string> m_roots;
    std::vector<LocalizedText::FoldedText> m_searchKeys;
    std::uint64_t m_revision = 0;
};

} // namespace quarnel
