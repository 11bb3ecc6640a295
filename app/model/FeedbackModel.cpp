#include "app/model/FeedbackModel.h"

#include "app/model/AppModelServices.h"
#include "app/model/HistoryModel.h"
#include "app/model/LocationsModel.h"
#include "app/model/QtText.h"
#include "app/model/ScansModel.h"
#include "app/model/TrackedField.h"
#include "app/model/Version.h"
#include "app/model/Workspace.h"
#include "core/base/BoundedRead.h"
#include "core/base/FileIO.h"
#include "core/base/FileStat.h"
#include "core/base/PathUtil.h"

#include <QCoreApplication>
#include <QLocale>
#include <QPointer>
#include <QSysInfo>

#include <algorithm>
#include <cerrno>
#include <exception>
#include <sys/stat.h>
#include <utility>

namespace quarnel
{

namespace
{

// Firmware names are short; the bound only keeps a strange file from being read whole.
constexpr std::size_t maximumModelBytes = 4096;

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
    return "location unknown";
}

bool isFolder(const std::string &path)
{
    struct stat status {
    };

    return ::stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

// The path itself when `accepts` it, else the closest ancestor that it accepts; "/" ends the walk.
std::string nearestAncestor(std::string path, bool (*accepts)(const std::string &))
{
    while (path != "/" && !accepts(path)) {
        std::string parent = PathUtil::parent(path);
        if (parent.empty() || parent == path)
            return "/";
        path = std::move(parent);
    }
    return path;
}

bool exists(const std::string &path)
{
    return FileStat::lstat(path).has_value();
}

} // namespace

FeedbackModel::FeedbackModel(const ModelParts &parts)
    : m_parts(parts)
{
}

void FeedbackModel::setErrorMessage(std::optional<std::string> message)
{
    if (assignChanged(m_errorMessage, std::move(message)))
        emit errorMessageChanged();
}

void FeedbackModel::addErrorMessage(std::string message)
{
    // Another message may not have been seen yet; neither may hide the other.
    if (!m_errorMessage)
        setErrorMessage(std::move(message));
    else if (m_errorMessage->find(message) == std::string::npos)
        setErrorMessage(*m_errorMessage + "\n" + message);
}

void FeedbackModel::noteSave(StoredFile file, std::optional<std::string> failure)
{
    bool &failed = file == StoredFile::settings ? m_settingsSaveFailed : m_lastScanSaveFailed;
    if (!failure) {
        failed = false;
        return;
    }
    if (failed)
        return; // told already; a message at every settings change would only be noise
    failed = true;
    std::string message = "Quarnel couldn't save "
        + std::string(file == StoredFile::settings ? "its settings" : "the last scan") + ": " + *failure;
    if (!message.ends_with('.'))
        message += '.';
    addErrorMessage(std::move(message));
}

void FeedbackModel::setFeedbackDraft(FeedbackDraft draft)
{
    if (assignChanged(m_feedbackDraft, std::move(draft)))
        emit feedbackDraftChanged();
}

void FeedbackModel::openPrivacySettings()
{
    // No privacy pane to open on this platform.
}

// Problem reports.

void FeedbackModel::draftFeedbackFromErrors(const std::vector<std::string> &errors)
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

std::vector<std::string> FeedbackModel::outcomeProblemLines(const CleanupOutcome &outcome)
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

std::vector<std::string> FeedbackModel::reportProblemLines(const CleanupReport &report)
{
    std::vector<std::string> lines;
    for (const CleanupOutcome &outcome : report.outcomes) {
        std::vector<std::string> more = outcomeProblemLines(outcome);
        lines.insert(lines.end(), std::make_move_iterator(more.begin()), std::make_move_iterator(more.end()));
    }
    return lines;
}

FeedbackReport::Snapshot FeedbackModel::feedbackSnapshot() const
{
    FeedbackReport::Snapshot snapshot;
    snapshot.appVersion = orQuestionMark(QCoreApplication::applicationVersion().toStdString());
    snapshot.build = orQuestionMark(buildNumber);
    snapshot.osVersion = QSysInfo::prettyProductName().toStdString();
    snapshot.hardwareModel = currentHardwareModel();
    snapshot.locale = QLocale().name().toStdString();
    const AppSettings &settings = m_parts.locations->settings();
    const HistoryModel &history = *m_parts.history;
    snapshot.scanRootCount = static_cast<std::int64_t>(settings.scanRoots.size());
    snapshot.ignoredCount = static_cast<std::int64_t>(settings.ignored.size());
    for (RuleCategory category : settings.disabledCategories)
        snapshot.disabledCategories.emplace_back(rawValue(category));
    std::ranges::sort(snapshot.disabledCategories);
    snapshot.dryRun = settings.dryRun;
    snapshot.lastScan = m_parts.scans->lastSummary();

    for (const std::optional<std::string> *warning :
        {&m_errorMessage, &history.logWriteWarning(), &history.logReadWarning()}) {
        if (*warning)
            snapshot.warnings.push_back(**warning);
    }
    // Folders dismissed from the banner count too: they are still unreadable.
    const std::vector<UnreadableFolder> unreadable = m_parts.scans->currentUnreadableFolders();
    if (!unreadable.empty()) {
        const auto blocked = std::ranges::count_if(unreadable, [](const UnreadableFolder &folder) {
            return folder.errorCode == EPERM;
        });
        snapshot.warnings.push_back(std::to_string(unreadable.size()) + " unreadable folder(s), "
            + std::to_string(blocked) + " blocked by the system (EPERM)");
    }

    const size_t lines = std::min(history.history().size(), FeedbackReport::maxLogLines);
    for (size_t i = 0; i < lines; ++i) {
        const CleanupRecord &record = history.history()[i];
        snapshot.recentLog.push_back(FeedbackReport::Snapshot::LogLine{
            record.entry.date, record.entry.ruleID, record.entry.bytes, stateText(record.state())});
    }
    return snapshot;
}

std::string FeedbackModel::currentHardwareModel()
{
    return hardwareModelFromFiles({"/sys/devices/virtual/dmi/id/product_name", "/proc/device-tree/model"});
}

std::string FeedbackModel::hardwareModelFromFiles(const std::vector<std::string> &files)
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

void FeedbackModel::openFeedbackMail(const FeedbackReport &report, std::function<void(bool)> done)
{
    const auto tell = [](const std::function<void(bool)> &done, bool asked) {
        if (done)
            done(asked);
    };
    const std::optional<QUrl> url = report.mailtoURL();
    if (!m_parts.services->workspace || !url) {
        tell(done, false);
        return;
    }
    // The desktop may answer after the model is gone; the answer is then dropped.
    m_parts.services->workspace->hasApplicationToOpen(
        *url, [model = QPointer<FeedbackModel>(this), url = *url, done = std::move(done), tell](bool found) {
            if (!model)
                return;
            tell(done, found && model->m_parts.services->workspace->openURL(url));
        });
}

// File-manager and terminal actions. A path handed on is always an existing folder, or an item that is only
// selected, never opened: a vanished folder whose name is now taken by a file or a link must not run it.

void FeedbackModel::openInTerminal(const std::string &path)
{
    if (!m_parts.services->workspace || !path.starts_with('/') || !m_parts.services->workspace->hasTerminal())
        return;
    m_parts.services->workspace->openInTerminal(qString(nearestAncestor(path, isFolder)));
}

void FeedbackModel::revealInFinder(const std::string &path)
{
    if (!m_parts.services->workspace || !path.starts_with('/'))
        return;
    m_parts.services->workspace->selectInFileManager({qString(nearestAncestor(path, exists))});
}

void FeedbackModel::openDataFolder()
{
    try {
        FileIO::makeDirectories(m_parts.store->directory, 0755);
    } catch (const std::exception &) {
        // Opened all the same: the nearest folder that exists shows where it should be.
    }
    openNearestFolder(m_parts.store->directory);
}

void FeedbackModel::revealCleanupLog()
{
    const std::string log = m_parts.store->logURL();
    if (exists(log)) {
        if (m_parts.services->workspace)
            m_parts.services->workspace->selectInFileManager({qString(log)});
        return;
    }
    openNearestFolder(m_parts.store->directory);
}

void FeedbackModel::openNearestFolder(const std::string &path)
{
    if (!m_parts.services->workspace || !path.starts_with('/'))
        return;
    m_parts.services->workspace->openURL(QUrl::fromLocalFile(qString(nearestAncestor(path, isFolder))));
}

} // namespace quarnel
