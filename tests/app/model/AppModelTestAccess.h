// The test access to the model's parts: what only the flows write and the members out of the windows' reach.
#pragma once

#include "app/model/AlertModel.h"
#include "app/model/AppModel.h"
#include "app/model/BrowseModel.h"
#include "app/model/CleanupModel.h"
#include "app/model/HistoryModel.h"
#include "app/model/LocationsModel.h"
#include "app/model/ProblemReportModel.h"
#include "app/model/ProjectTotals.h"
#include "app/model/ScanRunner.h"
#include "app/model/ScansModel.h"

#include <QLatin1Char>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace quarnel
{

/// Test support: sets fields that only the model's flows write, and reaches the members that exist for tests, so that
/// the queries can be tested on their own.
struct AppModelTestAccess {
    // Taken by value and moved on: a caller that passes a temporary or a moved list pays for no
    // copy, and one that passes a named list keeps it unchanged.
    static void setProjects(AppModel &model, std::vector<Project> projects)
    {
        model.locations().setProjects(std::move(projects));
    }

    // An empty optional is passed on as it is, so the same call also serves tests of the state
    // without a summary.
    static void setLastSummary(AppModel &model, std::optional<ScanSummary> summary)
    {
        model.scans().setLastSummary(std::move(summary));
    }

    static void setRunningScanConfig(AppModel &model, std::optional<ScanConfiguration> configuration)
    {
        model.scans().setRunningScanConfig(std::move(configuration));
    }

    static void setSelectedArtifacts(AppModel &model, StringSet paths)
    {
        model.browse().setSelectedArtifacts(std::move(paths));
    }

    static void setScanState(AppModel &model, ScanState state) { model.scans().setScanState(std::move(state)); }

    /// The settings edited in place, as the location operations do: notifies at every call.
    static void editSettings(AppModel &model, const std::function<void(AppSettings &)> &edit)
    {
        model.locations().editSettings(edit);
    }

    static void recomputeKnownProjects(AppModel &model) { model.locations().recomputeKnownProjects(); }

    static std::vector<Project> visibleProjects(const AppModel &model) { return model.browse().visibleProjects(); }

    // The enabled categories come from the caller, so one project can be tried against several
    // sets without editing the settings in between.
    static bool isProjectVisible(const AppModel &model, const Project &project, const std::set<RuleCategory> &enabled)
    {
        return model.browse().isProjectVisible(project, enabled);
    }

    static std::vector<BreakdownSlice<ActivityStatus>> statusSlices(
        const AppModel &model, const std::vector<ProjectArtifact> &pairs)
    {
        return model.totals().statusSlices(pairs);
    }

    // `Key` is deduced from the map, so the same call serves ecosystems, categories and statuses.
    // It needs no model, and the map holds one byte count per key, in key order.
    template <typename Key>
    static std::vector<BreakdownSlice<Key>> breakdownSlices(const std::map<Key, std::int64_t> &bytesByKey)
    {
        return ProjectTotals::breakdownSlices(bytesByKey);
    }

    static std::vector<std::string> categoryNames(const std::set<RuleCategory> &categories)
    {
        return ProjectTotals::categoryNames(categories);
    }

    // The members only the parts call, read or run as they do.

    static const std::vector<Project> &projects(const AppModel &model) { return model.locations().projects(); }

    /// As the scan worker reads the projects, from any thread.
    template <typename Read>
    static auto readProjectsLocked(const AppModel &model, Read &&read)
    {
        // Forwarding keeps a temporary callable a temporary. The plain `auto` return type drops
        // references, so the caller gets a value even when `read` returns a reference.
        return model.locations().readProjectsLocked(std::forward<Read>(read));
    }

    static std::uint64_t knownProjectsRevision(const AppModel &model)
    {
        return model.locations().knownProjectsRevision();
    }

    // The result carries more than yes or no: `watchConsistency` tests it as a condition and
    // prints its `fault` when the check fails. That function holds only the locations part, which
    // is why this overload takes the part and not the whole model.
    static Consistency isConsistent(const LocationsModel &locations) { return locations.isConsistent(); }

    static Consistency isConsistent(const AppModel &model) { return isConsistent(model.locations()); }

    static std::vector<std::string> resolvedScanRoots(const LocationsModel &locations)
    {
        return locations.resolvedScanRoots();
    }

    static std::vector<std::string> resolvedScanRoots(const AppModel &model)
    {
        return resolvedScanRoots(model.locations());
    }

    // `sized` is a non-const reference, so the call may change or empty the caller's map; don't
    // count on its contents afterwards. `index` is only read.
    static void applySizedProjects(AppModel &model, StringMap<Project> &sized, const StringMap<std::size_t> &index)
    {
        model.locations().applySizedProjects(sized, index);
    }

    // Returns a reference, not a copy: copy the value first when a test compares it with the one
    // after a later step.
    static const std::optional<ScanSummary> &lastSummary(const AppModel &model) { return model.scans().lastSummary(); }

    // An empty optional is distinct from task number 0, so test it with `has_value()` rather than
    // against zero.
    static std::optional<std::uint64_t> scanTask(const AppModel &model) { return model.scans().scanTask(); }

    static const std::optional<ScanConfiguration> &runningScanConfig(const AppModel &model)
    {
        return model.scans().runningScanConfig();
    }

    static void persistLastScan(AppModel &model) { model.scans().persistLastScan(); }

    // `ModelFixture::services()` turns background saving off because its tests read last-scan.json
    // right after a save. A test that leaves it on needs this wait before it reads the file.
    static void waitForLastScanSave(AppModel &model) { model.scans().waitForLastScanSave(); }

    static const std::vector<CleanupRecord::State> &historyStates(const AppModel &model)
    {
        return model.history().historyStates();
    }

    // A single call only samples the state. `waitForHistory` repeats it and runs the event loop
    // between the calls, until it turns false or the time is up.
    static bool isHistoryPending(const AppModel &model) { return model.history().isHistoryPending(); }

    static bool isMeasuringPutBack(const AppModel &model) { return model.history().isMeasuringPutBack(); }

    // Works on a `ProjectTotals` alone; the overload for a model passes its own totals here. The
    // pairs returned are what the slice functions take.
    static std::vector<ProjectArtifact> breakdownArtifacts(const ProjectTotals &totals, BreakdownScope scope)
    {
        return totals.breakdownArtifacts(scope);
    }

    static std::vector<ProjectArtifact> breakdownArtifacts(const AppModel &model, BreakdownScope scope)
    {
        return breakdownArtifacts(model.totals(), scope);
    }

    static std::vector<BreakdownSlice<Ecosystem>> ecosystemSlices(
        const ProjectTotals &totals, const std::vector<ProjectArtifact> &pairs)
    {
        return totals.ecosystemSlices(pairs);
    }

    static std::vector<BreakdownSlice<Ecosystem>> ecosystemSlices(
        const AppModel &model, const std::vector<ProjectArtifact> &pairs)
    {
        return ecosystemSlices(model.totals(), pairs);
    }

    static std::vector<BreakdownSlice<RuleCategory>> categorySlices(
        const ProjectTotals &totals, const std::vector<ProjectArtifact> &pairs)
    {
        return totals.categorySlices(pairs);
    }

    static std::vector<BreakdownSlice<RuleCategory>> categorySlices(
        const AppModel &model, const std::vector<ProjectArtifact> &pairs)
    {
        return categorySlices(model.totals(), pairs);
    }

    static std::vector<std::string> outcomeProblemLines(const CleanupOutcome &outcome)
    {
        return ProblemReportModel::outcomeProblemLines(outcome);
    }

    static std::string currentHardwareModel() { return ProblemReportModel::currentHardwareModel(); }

    // The input is an argument, so a test can fix it, whereas `currentHardwareModel` takes none.
    static std::string hardwareModelFromFiles(const std::vector<std::string> &files)
    {
        return ProblemReportModel::hardwareModelFromFiles(files);
    }

    // Scans.

    /// What the cleanup flow calls after a cleanup moved `moved`.
    static void forgetMovedArtifacts(AppModel &model, const std::vector<Artifact> &moved)
    {
        model.scans().forgetMovedArtifacts(moved);
    }

    static std::vector<Project> mergeDiscoveredProjects(
        std::vector<Project> discovered, const std::vector<Project> &current)
    {
        // Only `discovered` is given up; `current` is read through a const reference, and no model
        // is involved.
        return ScansModel::mergeDiscoveredProjects(std::move(discovered), current);
    }

    /// Scan workers not yet joined.
    static std::size_t scanWorkerCount(const AppModel &model) { return model.scans().m_scanRunner->workerCount(); }

    // The locations part's derived state, spoiled one field at a time, to show that `isConsistent` sees it.

    static void spoilSearchKey(AppModel &model)
    {
        // One more character makes the key differ from any earlier value, even an empty one;
        // `at(0)` throws when there are no keys. The write emits no signal, so the test must call
        // `isConsistent` itself, and a later signal would fail the checks of `watchConsistency`.
        model.locations().m_known.m_searchKeys.at(0).key += QLatin1Char('x');
    }

    static void spoilSearchKeyShortcut(AppModel &model)
    {
        // A reference, so that the flip reaches the stored entry. Negating gives a wrong value
        // whichever one was right.
        bool &boundaries = model.locations().m_known.m_searchKeys.at(0).boundariesEverywhere;
        boundaries = !boundaries;
    }

    // Needs at least one key, as `pop_back` on an empty vector is undefined.
    static void dropSearchKey(AppModel &model) { model.locations().m_known.m_searchKeys.pop_back(); }

    // Changes something only if the first known project has artifacts. `at(0)` throws when the
    // list is empty, as it is after `claimWholeList`.
    static void spoilKnownProject(AppModel &model) { model.locations().m_known.m_known.at(0).artifacts.clear(); }

    // Shortens `m_known` alone; `m_slots` keeps its length. The list must not be empty.
    static void dropKnownProject(AppModel &model) { model.locations().m_known.m_known.pop_back(); }

    static void spoilKnownSlot(AppModel &model)
    {
        std::vector<std::size_t> &knownSlots = model.locations().m_known.m_slots;
        // Needs two or more slots: {0, 2} becomes {2, 0}, but a single slot is swapped with itself
        // and nothing is spoiled.
        std::swap(knownSlots.at(0), knownSlots.back());
    }

    /// The shared list said to be the scanned one while a project is only partly known.
    static void claimWholeList(AppModel &model)
    {
        KnownProjects &known = model.locations().m_known;
        // The claim is false only if some project is partly known beforehand. Both lists are
        // emptied along with it, so that no leftover list is what `isConsistent` objects to.
        known.m_isProjects = true;
        known.m_known.clear();
        known.m_slots.clear();
    }

    /// A list of its own kept beside the shared one.
    static void keepOwnSlots(AppModel &model)
    {
        // Writes one zero per project, so three projects give {0, 0, 0} and none gives an empty
        // list, which spoils nothing. The flag stays as it was, so the model must already share
        // the scanned list.
        model.locations().m_known.m_slots.assign(model.locations().projects().size(), 0);
    }

    /// The ignored paths in force no longer those of the settings.
    static void forgetIgnoredFolders(AppModel &model) { model.locations().m_ignoredFolders = FolderSet(); }

    // Tells which form the known list has: `claimWholeList` needs false beforehand, `keepOwnSlots`
    // true.
    static bool knownIsProjects(const AppModel &model) { return model.locations().m_known.isProjects(); }
};

} // namespace quarnel
