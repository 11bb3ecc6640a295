/*
 * Builds the text and the diagnostics of a problem report out of what the other model parts hold.
 * The draft is the only state of its own; alert, locations, scans and history are read through
 * const references and must outlive this object. Cleanup outcomes become problem lines, which can
 * be quoted in a draft, while `feedbackSnapshot` collects the machine, settings, warnings and
 * history anew at each call. Missing details become placeholder text rather than errors.
 */
#include "app/model/ProblemReportModel.h"

#include "app/model/AlertModel.h"
#include "app/model/HistoryModel.h"
#include "app/model/LocationsModel.h"
#include "app/model/Logging.h"
#include "app/model/QtText.h"
#include "app/model/ScansModel.h"
#include "app/model/TrackedField.h"
#include "app/model/Version.h"
#include "core/base/BoundedRead.h"
#include "core/base/PathUtil.h"

#include <QCoreApplication>
#include <QLocale>
#include <QSysInfo>

#include <algorithm>
#include <cerrno>
#include <iterator>
#include <utility>

namespace quarnel
{

namespace
{

// Firmware names are short; the bound only keeps a strange file from being read whole.
constexpr std::size_t maximumModelBytes = 4096;

// Keeps a missing value visible in the report instead of leaving a blank.
std::string orQuestionMark(std::string text)
{
    return text.empty() ? std::string("?") : text;
}

std::string stateText(CleanupRecord::State state)
{
    switch (state) {
    case CleanupRecord::State::inTrash:
        return "in Trash";
    case CleanupRecord::State::notInTrash:
        return "not in Trash";
    case CleanupRecord::State::locationUnknown:
        return "location unknown";
    }
    // Reached only by a value outside the enumerators; the switch has no default, so a compiler
    // can warn when a new state is not handled.
    return "location unknown";
}

} // namespace

ProblemReportModel::ProblemReportModel(
    const AlertModel &alert, const LocationsModel &locations, const ScansModel &scans, const HistoryModel &history)
    : m_alert(alert)
    , m_locations(locations)
    , m_scans(scans)
    , m_history(history)
{
}

void ProblemReportModel::setFeedbackDraft(FeedbackDraft draft)
{
    // The signal depends on the result of `assignChanged`, so listeners hear of a new draft only
    // when that reports a change.
    if (assignChanged(m_feedbackDraft, std::move(draft)))
        emit feedbackDraftChanged();
}

// The errors "A" and "B" give "Quarnel showed these errors:", then A and B on their own lines, a
// blank line and the prompt the user continues from. Any draft already there is replaced,
// including text the user typed.
void ProblemReportModel::draftFeedbackFromErrors(const std::vector<std::string> &errors)
{
    std::string message = errors.size() == 1 ? "Quarnel showed this error:" : "Quarnel showed these errors:";
    message += "\n";
    for (size_t i = 0; i < errors.size(); ++i) {
        if (i > 0)
            message += "\n";
        message += errors[i];
    }
    message += "\n\nWhat I was doing: ";
    setFeedbackDraft(FeedbackDraft{FeedbackKind::problem, std::move(message), true});
}

// The three checks are independent, so one outcome can give several lines: a move that was neither
// confirmed nor logged gives two.
std::vector<std::string> ProblemReportModel::outcomeProblemLines(const CleanupOutcome &outcome)
{
    const Artifact &artifact = outcome.item.artifact;
    // The artifact's own rule id: the line must be written also when the catalog no longer knows the rule.
    const std::string prefix = PathUtil::abbreviatingWithTilde(artifact.path) + " (" + artifact.ruleID + ")";
    std::vector<std::string> lines;
    if (outcome.status.kind == CleanupOutcome::Status::Kind::failed)
        lines.push_back(prefix + ": " + outcome.status.message);
    if (outcome.unconfirmed)
        lines.push_back(prefix + ": moved, but what reached the Trash couldn't be confirmed");
    if (outcome.logError)
        lines.push_back(prefix + ": not recorded in the cleanup log: " + *outcome.logError);
    return lines;
}

std::vector<std::string> ProblemReportModel::reportProblemLines(const CleanupReport &report)
{
    std::vector<std::string> lines;
    for (const CleanupOutcome &outcome : report.outcomes) {
        std::vector<std::string> more = outcomeProblemLines(outcome);
        lines.insert(lines.end(), std::make_move_iterator(more.begin()), std::make_move_iterator(more.end()));
    }
    return lines;
}

FeedbackReport::Snapshot ProblemReportModel::feedbackSnapshot() const
{
    FeedbackReport::Snapshot snapshot;
    snapshot.appVersion = orQuestionMark(QCoreApplication::applicationVersion().toStdString());
    snapshot.build = orQuestionMark(buildNumber);
    snapshot.osVersion = QSysInfo::prettyProductName().toStdString();
    snapshot.hardwareModel = currentHardwareModel();
    snapshot.locale = QLocale().name().toStdString();
    const AppSettings &settings = m_locations.settings();
    const HistoryModel &history = m_history;
    snapshot.scanRootCount = static_cast<std::int64_t>(settings.scanRoots.size());
    snapshot.ignoredCount = static_cast<std::int64_t>(settings.ignored.size());
    for (RuleCategory category : settings.disabledCategories)
        snapshot.disabledCategories.emplace_back(rawValue(category));
    // Sorted by their text, so the report's order does not follow that of the settings.
    std::ranges::sort(snapshot.disabledCategories);
    snapshot.dryRun = settings.dryRun;
    snapshot.lastScan = m_scans.lastSummary();
    snapshot.recentMessages = RecentLog::lines();

    // Pointers let the loop visit the three optionals without copying them. Absent warnings add
    // nothing, and those present keep this order: alert, log writing, log reading.
    for (const std::optional<std::string> *warning :
        {&m_alert.errorMessage(), &history.logWriteWarning(), &history.logReadWarning()}) {
        if (*warning)
            snapshot.warnings.push_back(**warning);
    }
    // Folders dismissed from the banner count too: they are still unreadable.
    const std::vector<UnreadableFolder> unreadable = m_scans.currentUnreadableFolders();
    if (!unreadable.empty()) {
        // EPERM is counted apart from other errors such as EACCES. Five unreadable folders, two of
        // them with EPERM, give "5 unreadable folder(s), 2 blocked by the system (EPERM)".
        const auto blocked = std::ranges::count_if(unreadable, [](const UnreadableFolder &folder) {
            return folder.errorCode == EPERM;
        });
        snapshot.warnings.push_back(std::to_string(unreadable.size()) + " unreadable folder(s), "
            + std::to_string(blocked) + " blocked by the system (EPERM)");
    }

    // The history's first records are taken, so this relies on it being ordered newest first. The
    // minimum keeps the index within a history shorter than the limit.
    const size_t lines = std::min(history.history().size(), FeedbackReport::maxLogLines);
    for (size_t i = 0; i < lines; ++i) {
        const CleanupRecord &record = history.history()[i];
        // `record.state()` is asked only for the records reported, which bounds the file checks
        // however long the history is.
        snapshot.recentLog.push_back(FeedbackReport::Snapshot::LogLine{
            record.entry.date, record.entry.ruleID, record.entry.bytes, stateText(record.state())});
    }
    return snapshot;
}

std::string ProblemReportModel::currentHardwareModel()
{
    return hardwareModelFromFiles({"/sys/devices/virtual/dmi/id/product_name", "/proc/device-tree/model"});
}

// A file that can't be read, or that is blank after trimming, gives way to the next one, so the
// order of `files` is their priority. Without a zero byte `find` returns the largest size, and the
// minimum then keeps the whole text.
std::string ProblemReportModel::hardwareModelFromFiles(const std::vector<std::string> &files)
{
    for (const std::string &file : files) {
        std::optional<std::string> bytes = readFileLimited(file, maximumModelBytes, ReadPart::head, FinalLink::follow);
        if (!bytes)
            continue;
        // The device tree ends its strings with a zero byte; the firmware table ends with a line feed.
        bytes->resize(std::min(bytes->find('\0'), bytes->size()));
        const QString model = qString(*bytes).trimmed();
        if (!model.isEmpty())
            return model.toStdString();
    }
    return "unknown computer";
}

} // namespace quarnel
