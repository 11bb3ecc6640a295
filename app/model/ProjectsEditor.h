// What the scans, the cleanup flow and Put Back change in the scanned projects.
#pragma once

#include "app/model/LocalizedText.h"
#include "app/model/ProjectRemeasure.h"
#include "core/base/StringHash.h"
#include "core/rules/Project.h"

#include <cstddef>
#include <vector>

namespace quarnel
{

/// The writing side of the scanned projects, given at construction to the parts that change them (`LocationsModel`
/// is it; the windows only read the projects). GUI thread only. Each call notifies that the projects changed when
/// they did, and the known projects follow.
class ProjectsEditor
{
public:
    /// Replaces the projects, recomputing the known ones on every call (notifying only when they differ).
    /// `searchKeys`, when it holds one key per project, are the keys of the new list's paths made elsewhere.
    virtual void setProjects(std::vector<Project> projects, std::vector<LocalizedText::FoldedText> searchKeys = {}) = 0;

    /// As `setProjects`, for a list a scan's worker compared with the current one (`changed`); the old list is freed
    /// off the GUI thread.
    virtual void replaceProjects(
        std::vector<Project> projects, bool changed, std::vector<LocalizedText::FoldedText> searchKeys = {}) = 0;

    /// Puts each sized project of `sized` in place of the project with its path at its place in `index`, in place,
    /// unless it is equal; the known versions of those follow. Empties `sized` (freed off the GUI thread).
    virtual void applySizedProjects(StringMap<Project> &sized, const StringMap<std::size_t> &index) = 0;

    /// Removes, in place, every artifact whose path and file identity are in `moved`.
    virtual void removeArtifacts(const StringMap<std::vector<FileID>> &moved) = 0;

    /// Puts each measured folder's projects in place of the projects at or below its folder: in place when the same
    /// paths come back, else the list is assigned again with them where the first of the old ones was (at the end
    /// when there was none).
    virtual void applyRemeasuredProjects(std::vector<ProjectRemeasure::Measured> measured) = 0;

protected:
    ~ProjectsEditor() = default;
};

} // namespace quarnel
