/*
 * Edits the two lists of locations in the settings, the scan roots and the ignore entries, and
 * then brings the selection, the focus and the pending cleanup into line. Changes to the lists go
 * through editSettings. The clean-up helpers at the end compare against knownProjects(), so they
 * must run after the edit, when that list reflects the new settings.
 */
#include "app/model/AppModel.h"
#include "core/base/Environment.h"
#include "core/base/PathUtil.h"
#include "core/base/Utf8.h"
#include "core/scan/LocationPolicy.h"

#include <algorithm>
#include <string_view>
#include <unordered_set>

namespace quarnel
{

namespace
{

// Tells whether the list has an entry for exactly this path, not whether an entry covers it: with
// "/src" in the list, "/src/app" gives false.
bool isIgnored(const AppSettings &settings, const std::string &path)
{
    return std::ranges::any_of(settings.ignored, [&](const IgnoreEntry &entry) {
        return entry.path == path;
    });
}

} // namespace

std::vector<std::string> AppModel::addScanRoots(const std::vector<std::string> &folders)
{
    const std::string home = Environment::homeDirectory();
    std::vector<std::string> refused;
    for (const std::string &folder : folders) {
        // settings.json holds only UTF-8, so such a location could never be saved, nor anything after it; and a
        // location is an absolute path.
        if (!folder.starts_with('/') || !isValidUTF8(folder) || LocationPolicy::refusal(folder, home)) {
            refused.push_back(folder);
            continue;
        }
        // The root's path can differ from the folder as given, so it gets its own UTF-8 check and
        // is what the test for duplicates compares.
        ScanRoot root = ScanRoot::fromPath(folder);
        if (!isValidUTF8(root.path)) { // a link leading to such a name
            refused.push_back(folder);
            continue;
        }
        const bool known = std::ranges::any_of(m_settings.scanRoots, [&](const ScanRoot &existing) {
            return existing.path == root.path;
        });
        // A known location is passed over without being reported as refused.
        if (known)
            continue;
        // One change per folder, so a folder given twice is added once.
        editSettings([&](AppSettings &settings) {
            settings.scanRoots.push_back(std::move(root));
        });
    }
    return refused;
}

void AppModel::removeScanRoot(const std::string &path)
{
    const bool present = std::ranges::any_of(m_settings.scanRoots, [&](const ScanRoot &root) {
        return root.path == path;
    });
    // An unknown path causes no settings change, though the selection is still pruned below.
    if (present) {
        editSettings([&](AppSettings &settings) {
            std::erase_if(settings.scanRoots, [&](const ScanRoot &root) {
                return root.path == path;
            });
        });
    }
    pruneSelectionToKnownArtifacts();
}

void AppModel::ignoreProject(const Project &project)
{
    if (isIgnored(m_settings, project.path))
        return;
    editSettings([&](AppSettings &settings) {
        settings.ignored.push_back(IgnoreEntry{project.path, IgnoreEntry::Kind::project});
    });
    // Works from the artifacts of the project passed in, so it doesn't depend on the project still
    // being in the known list.
    editSelectedArtifacts([&](StringSet &selection) {
        for (const Artifact &artifact : project.artifacts)
            selection.erase(artifact.path);
    });
    if (m_focusedProjectID == project.path)
        setFocusedProjectID(std::nullopt);
    dropPendingCleanupOfUnknownItems();
}

void AppModel::ignoreFolders(const std::vector<std::string> &folders)
{
    std::vector<IgnoreEntry> added;
    for (const std::string &folder : folders) {
        if (!folder.starts_with('/'))
            continue;
        // Where the path can't be resolved, the folder is ignored under the name given.
        std::string path = PathUtil::resolved(folder).value_or(folder);
        // isIgnored can't see entries still waiting in added, since the settings change only after
        // the loop. Without this test, a folder and a link to it in the same call would make two
        // entries.
        const bool addedAlready = std::ranges::any_of(added, [&](const IgnoreEntry &entry) {
            return entry.path == path;
        });
        if (!isValidUTF8(path) || addedAlready || isIgnored(m_settings, path))
            continue;
        added.push_back(IgnoreEntry{std::move(path), IgnoreEntry::Kind::folder});
    }
    // One change for the lot: one save and one recompute, however many folders.
    if (!added.empty()) {
        editSettings([&](AppSettings &settings) {
            settings.ignored.insert(settings.ignored.end(), added.begin(), added.end());
        });
    }
    pruneSelectionToKnownArtifacts();
    dropPendingCleanupOfUnknownItems();
}

void AppModel::removeIgnoreEntry(const std::string &path)
{
    if (!isIgnored(m_settings, path))
        return;
    editSettings([&](AppSettings &settings) {
        std::erase_if(settings.ignored, [&](const IgnoreEntry &entry) {
            return entry.path == path;
        });
    });
}

// The views point into the artifacts of the known projects, so the set must be used up before that
// list changes.
std::unordered_set<std::string_view> AppModel::knownArtifactPaths() const
{
    std::unordered_set<std::string_view> paths;
    for (const Project &project : knownProjects()) {
        for (const Artifact &artifact : project.artifacts)
            paths.insert(artifact.path);
    }
    return paths;
}

void AppModel::pruneSelectionToKnownArtifacts()
{
    if (m_selectedArtifacts.empty())
        return;
    // Known means present in the list, whatever its category: a selected artifact whose category
    // is switched off stays selected.
    const std::unordered_set<std::string_view> known = knownArtifactPaths();
    StringSet kept;
    for (const std::string &path : m_selectedArtifacts) {
        if (known.contains(path))
            kept.insert(path);
    }
    setSelectedArtifacts(std::move(kept));
}

void AppModel::dropPendingCleanupOfUnknownItems()
{
    if (!m_pendingCleanup)
        return;
    const std::unordered_set<std::string_view> known = knownArtifactPaths();
    // One unknown item drops the whole cleanup; the plan is not trimmed. With three items of which
    // one is gone, nothing is left to confirm.
    const bool allKnown = std::ranges::all_of(m_pendingCleanup->plan.items, [&](const CleanupItem &item) {
        return known.contains(item.artifact.path);
    });
    if (!allKnown)
        setPendingCleanup(std::nullopt); // closes the confirmation sheet
}

} // namespace quarnel
