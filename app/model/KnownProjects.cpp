/*
 * Keeps the known projects, those inside a scan root and outside the ignored folders, in step with
 * the full project list. When every project is known whole, the caller's list itself serves and no
 * copy is stored; otherwise a filtered copy is kept, with a slot per project giving its place
 * there or `noSlot`. `rebuild` settles which form holds, and `narrow` and `followEdits` then
 * adjust it for newly ignored folders and edited projects. The full list is not stored, so callers
 * pass it each time. Search keys run parallel to the known list, and the revision rises with each
 * reported change.
 */
#include "app/model/KnownProjects.h"

#include "core/base/PathUtil.h"

#include <algorithm>
#include <utility>

namespace quarnel
{

// A project stays even when all its artifacts are ignored; leaving out whole projects is up to
// `isKnownPath`.
Project KnownProjects::knownVersion(const Project &project, const FolderSet &ignored)
{
    Project kept = project;
    if (ignored.coversAnyArtifact(project.path, project.artifacts)) {
        std::erase_if(kept.artifacts, [&](const Artifact &artifact) {
            return ignored.covers(artifact.path);
        });
    }
    return kept;
}

// An ignored folder wins over a root that holds it, and with no roots nothing is known.
bool KnownProjects::isKnownPath(
    const std::string &path, const std::vector<std::string> &roots, const FolderSet &ignored)
{
    if (ignored.covers(path))
        return false;
    return std::ranges::any_of(roots, [&](const std::string &root) {
        return PathUtil::isSameOrInside(path, root);
    });
}

KnownProjects::Computed KnownProjects::compute(const std::vector<Project> &projects, const FolderSet &ignored) const
{
    Computed computed;
    computed.places.assign(projects.size(), noSlot);
    for (std::size_t index = 0; index < projects.size(); ++index) {
        const Project &project = projects[index];
        if (!isKnownPath(project.path, m_roots, ignored))
            continue;
        // The size before the append is the new entry's place. Of three projects with the middle
        // one ignored, the places are 0, `noSlot`, 1.
        computed.places[index] = computed.known.size();
        computed.known.push_back(knownVersion(project, ignored));
    }
    return computed;
}

// Recomputes the form and the list, and returns whether the known list differs from before.
// `previousKnown` is for a caller that still holds the old list; without it, the old one is found
// from the current form. When no old list can be had, the result counts as changed.
bool KnownProjects::rebuild(const std::vector<Project> &projects,
    std::vector<std::string> roots,
    const FolderSet &ignored,
    const std::vector<Project> *previousKnown,
    std::optional<bool> projectsChanged,
    std::vector<LocalizedText::FoldedText> preparedKeys)
{
    m_roots = std::move(roots);

    // The known list as it was, where it is still at hand: absent when it was the projects and they were just
    // edited in place (then it changed).
    const std::vector<Project> *before = &m_known;
    if (previousKnown)
        before = previousKnown;
    else if (m_isProjects)
        before = projectsChanged.value_or(false) ? nullptr : &projects;

    // The usual case, every project known whole, keeps no second list.
    const bool whole = std::ranges::all_of(projects, [&](const Project &project) {
        return isKnownPath(project.path, m_roots, ignored)
            && !ignored.coversAnyArtifact(project.path, project.artifacts);
    });
    bool changed = true;
    if (whole) {
        // With both given, the caller's answer is taken and the lists are not compared.
        if (previousKnown && projectsChanged)
            changed = *projectsChanged;
        else if (before)
            changed = before != &projects && *before != projects;
        m_isProjects = true;
        // Cleared only after the comparison, because `before` may point at `m_known`.
        m_known = {};
        m_slots = {};
    } else {
        auto [known, places] = compute(projects, ignored);
        if (before)
            changed = *before != known;
        m_isProjects = false;
        m_known = std::move(known);
        m_slots = std::move(places);
    }
    // The count is checked too, so that keys which do not match the list in number are made again
    // even when the list stayed the same.
    if (changed || m_searchKeys.size() != list(projects).size())
        rebuildSearchKeys(projects, std::move(preparedKeys));
    if (changed)
        ++m_revision;
    return changed;
}

// Takes newly ignored folders out of the known list; it can only remove, so folders no longer
// ignored need `rebuild`. `added` must already be part of `ignored`, as the shared form is
// recomputed from `ignored` alone.
bool KnownProjects::narrow(const std::vector<Project> &projects, const FolderSet &added, const FolderSet &ignored)
{
    if (m_isProjects) {
        // From the shared list to one of its own, computed whole, when the new paths take anything at all.
        const bool takes = std::ranges::any_of(projects, [&](const Project &project) {
            return added.covers(project.path) || added.coversAnyArtifact(project.path, project.artifacts);
        });
        // Without a previous list or a hint, `rebuild` compares the new list with `projects`,
        // which was the known list until now.
        return takes && rebuild(projects, m_roots, ignored, nullptr, std::nullopt);
    }
    bool changed = false;
    std::size_t kept = 0;
    // Maps old places to new ones while the list is compacted in place. If slot 1 of four is
    // covered, it becomes 0, `noSlot`, 1, 2 and `kept` ends at 3.
    std::vector<std::size_t> newSlot(m_known.size(), noSlot);
    for (std::size_t slot = 0; slot < m_known.size(); ++slot) {
        Project &project = m_known[slot];
        if (added.covers(project.path)) {
            changed = true;
            continue;
        }
        if (added.coversAnyArtifact(project.path, project.artifacts)) {
            std::erase_if(project.artifacts, [&](const Artifact &artifact) {
                return added.covers(artifact.path);
            });
            changed = true;
        }
        // Skipped while nothing has been removed yet, which avoids moving a project onto itself.
        // The search key moves along; it depends on the path alone, so losing artifacts does not
        // outdate it.
        if (kept != slot) {
            m_known[kept] = std::move(project);
            if (kept < m_searchKeys.size() && slot < m_searchKeys.size())
                m_searchKeys[kept] = std::move(m_searchKeys[slot]);
        }
        newSlot[slot] = kept++;
    }
    if (!changed)
        return false;
    m_known.resize(kept);
    for (std::size_t &slot : m_slots) {
        // `noSlot` is no index into `newSlot`. Projects removed just now get `noSlot` from the
        // map.
        if (slot != noSlot)
            slot = newSlot[slot];
    }
    if (m_searchKeys.size() >= kept)
        m_searchKeys.resize(kept);
    else
        rebuildSearchKeys(projects, {});
    ++m_revision;
    return true;
}

// Relies on edits that leave each project's place and path alone, since neither the slots nor the
// search keys are updated here.
bool KnownProjects::followEdits(
    const std::vector<Project> &projects, const std::vector<std::size_t> &edited, const FolderSet &ignored)
{
    bool changed = m_isProjects; // the known list is the edited projects
    if (!m_isProjects) {
        for (std::size_t index : edited) {
            const std::size_t slot = index < m_slots.size() ? m_slots[index] : noSlot;
            if (slot == noSlot)
                continue;
            Project known = knownVersion(projects[index], ignored);
            // An edit confined to ignored artifacts leaves the known version equal and is not
            // reported.
            if (known != m_known[slot]) {
                m_known[slot] = std::move(known);
                changed = true;
            }
        }
    }
    if (changed)
        ++m_revision;
    return changed;
}

// Needs the form and the slots already set, as `list` and the placing of prepared keys depend on
// them. Prepared keys count only when there is one per project of the full list; otherwise each
// known path is folded here.
void KnownProjects::rebuildSearchKeys(
    const std::vector<Project> &projects, std::vector<LocalizedText::FoldedText> prepared)
{
    const std::vector<Project> &known = list(projects);
    if (prepared.size() == projects.size() && !projects.empty()) {
        // Made on the scan's worker for every project of the new list.
        if (m_isProjects) {
            m_searchKeys = std::move(prepared);
        } else {
            m_searchKeys.assign(known.size(), {});
            for (std::size_t index = 0; index < m_slots.size(); ++index) {
                // Prepared keys follow the full list, so the slots pick out the known ones: with
                // slots 0, `noSlot`, 1, keys 0 and 2 land at 0 and 1.
                if (m_slots[index] != noSlot)
                    m_searchKeys[m_slots[index]] = std::move(prepared[index]);
            }
        }
        return;
    }
    const LocalizedText::CaseFolder folder;
    m_searchKeys.clear();
    m_searchKeys.reserve(known.size());
    for (const Project &project : known)
        m_searchKeys.push_back(folder.fold(project.path));
}

// Computes the expected state afresh and describes the first difference from what is kept, or
// returns nothing when all agree. It changes nothing, but costs a full filtering or check of the
// projects plus a folding of every known path.
std::optional<std::string> KnownProjects::fault(const std::vector<Project> &projects, const FolderSet &ignored) const
{
    if (m_isProjects) {
        if (!m_known.empty() || !m_slots.empty())
            return "the known list is the scanned one, yet a list or slots of its own are kept";
        const auto partly = std::ranges::find_if(projects, [&](const Project &project) {
            return !isKnownPath(project.path, m_roots, ignored)
                || ignored.coversAnyArtifact(project.path, project.artifacts);
        });
        if (partly != projects.end())
            return "the known list is the scanned one, yet " + partly->path + " is not known whole";
    } else {
        auto [known, places] = compute(projects, ignored);
        // Sizes are compared first so that the loop below can index both lists.
        if (known.size() != m_known.size())
            return "the known list holds " + std::to_string(m_known.size()) + " projects, not "
                + std::to_string(known.size());
        for (std::size_t slot = 0; slot < known.size(); ++slot) {
            if (known[slot] != m_known[slot])
                return "the known version of " + known[slot].path + " is not what the scanned one leaves";
        }
        if (places != m_slots)
            return "the slots do not give each scanned project its place in the known list";
    }
    const std::vector<Project> &known = list(projects);
    if (m_searchKeys.size() != known.size())
        return "there are " + std::to_string(m_searchKeys.size()) + " search keys for " + std::to_string(known.size())
            + " known projects";
    const LocalizedText::CaseFolder folder;
    for (std::size_t index = 0; index < known.size(); ++index) {
        if (m_searchKeys[index] != folder.fold(known[index].path))
            return "the search key of " + known[index].path + " is not its path's";
    }
    return std::nullopt;
}

} // namespace quarnel
