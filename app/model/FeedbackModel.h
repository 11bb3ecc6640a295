// The model's part for alerts, problem reports and desktop actions.
#pragma once

#include "app/model/FeedbackDraft.h"
#include "app/model/FeedbackReport.h"
#include "app/model/ModelParts.h"
#include "core/cleanup/CleanupReport.h"

#include <QObject>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace quarnel
{

/// The model's part that speaks to the user outside the windows' own state: the alert message, problem reports and
/// their diagnostics, and the file-manager and terminal actions. Without a workspace the actions do nothing.
class FeedbackModel : public QObject
{
    Q_OBJECT

public:
    explicit FeedbackModel(const ModelParts &parts);

    /// A message the main window shows in an alert; absent when there is none. Besides the scan's messages it tells
    /// of saves that failed: "Quarnel couldn't save its settings: <reason>." and "Quarnel couldn't save the last
    /// scan: <reason>.", each once until a save of that file succeeds again (after a message already shown, on a
    /// line of its own).
    const std::optional<std::string> &errorMessage() const { return m_errorMessage; }

    void setErrorMessage(std::optional<std::string> message);

    /// Puts `message` in `errorMessage`, after the message there unless that holds it already.
    void addErrorMessage(std::string message);

    enum class StoredFile {
        settings,
        lastScan,
    };

    /// After a save of `file`: `failure` is the error's description, absent when the save succeeded. The first
    /// failure after a success puts the file's message in `errorMessage`; later ones add nothing until a save of
    /// that file succeeds.
    void noteSave(StoredFile file, std::optional<std::string> failure);

    const FeedbackDraft &feedbackDraft() const { return m_feedbackDraft; }

    void setFeedbackDraft(FeedbackDraft draft);

    /// Replaces the draft with a problem report quoting `errors`, one per line, followed by "What I was doing: ".
    void draftFeedbackFromErrors(const std::vector<std::string> &errors);

    /// The problems of one outcome, each "<path with ~> (<rule id>): <what>": a failed move, a move whose place in
    /// the Trash was not confirmed, a move missing from the log, in this order. Empty for skipped items, clean moves
    /// and dry runs. The rule id is the artifact's own, also when no rule of the catalog has it.
    static std::vector<std::string> outcomeProblemLines(const CleanupOutcome &outcome);

    /// The problem lines of every outcome, in outcome order.
    static std::vector<std::string> reportProblemLines(const CleanupReport &report);

    /// The diagnostics of a problem report, fresh from the current state: versions, machine, settings counts, the
    /// last scan of this run, the warnings shown now and the newest `FeedbackReport::maxLogLines` history records
    /// (one lstat each).
    FeedbackReport::Snapshot feedbackSnapshot() const;

    /// The machine's model name from the firmware tables (DMI product name, else the device tree's model), trimmed;
    /// "unknown computer" when neither can be read. Reads two small files.
    static std::string currentHardwareModel();

    /// The first of `files` that holds a model name: its bytes before the first zero byte, trimmed of white space,
    /// invalid UTF-8 replaced. "unknown computer" when none does.
    static std::string hardwareModelFromFiles(const std::vector<std::string> &files);

    /// Asks the mail application to open the report's mail draft. `done` (may be empty) learns whether it was asked:
    /// false, and nothing opened, when the report gives no mailto URL, no application opens mailto URLs, or the
    /// desktop refuses the request. Returns at once; `done` runs once on the GUI thread, at once when there is
    /// nothing to ask the desktop, else when it has answered, and never after the model is destroyed.
    void openFeedbackMail(const FeedbackReport &report, std::function<void(bool)> done);

    /// Opens a terminal in the folder at `path`, or in its nearest existing ancestor folder when `path` is gone or
    /// is no folder. Nothing happens without a terminal, or for a path that is not absolute.
    void openInTerminal(const std::string &path);

    /// Selects `path` in the file manager, or its nearest existing ancestor ("/" at worst) when nothing is there any
    /// more. Nothing happens for a path that is not absolute.
    void revealInFinder(const std::string &path);

    /// Creates the store folder with its parents (a failure is ignored) and opens it in the file manager; when it
    /// is still no folder, its nearest existing ancestor folder.
    void openDataFolder();

    /// Selects the cleanup log in the file manager; opens the store folder as `openDataFolder` does (without
    /// creating it) when there is no log yet.
    void revealCleanupLog();

    /// Opens the nearest existing folder at or above `path` in the file manager.
    void openNearestFolder(const std::string &path);

    /// Would open the system's file-access privacy settings. This platform has no such pane: does nothing, and the
    /// views hide the button.
    void openPrivacySettings();

signals:
    void errorMessageChanged();
    void feedbackDraftChanged();

private:
    const ModelParts &m_parts;
    std::optional<std::string> m_errorMessage;
    FeedbackDraft m_feedbackDraft;
    /// The last save of that file failed and `errorMessage` told so.
    bool m_settingsSaveFailed = false;
    bool m_lastScanSaveFailed = false;
};

} // namespace quarnel
