// The model's part for problem reports: the draft and the diagnostics read from every other part.
#pragma once

#include "app/model/FeedbackDraft.h"
#include "app/model/FeedbackReport.h"
#include "core/cleanup/CleanupReport.h"

#include <QObject>

#include <string>
#include <vector>

namespace quarnel
{

class AlertModel;
class HistoryModel;
class LocationsModel;
class ScansModel;

/// The model's part that holds the problem report being written and gathers its diagnostics from the other parts,
/// which know nothing of it.
class ProblemReportModel : public QObject
{
    Q_OBJECT

public:
    ProblemReportModel(
        const AlertModel &alert, const LocationsModel &locations, const ScansModel &scans, const HistoryModel &history);

    const FeedbackDraft &feedbackDraft() const { return m_feedbackDraft; }

    void setFeedbackDraft(FeedbackDraft draft);

    /// Replaces the draft with a problem report quoting `errors`, one per line, followed by "What I was doing: ".
    void draftFeedbackFromErrors(const std::vector<std::string> &errors);

    /// The problem lines of every outcome, in outcome order.
    static std::vector<std::string> reportProblemLines(const CleanupReport &report);

    /// The diagnostics of a problem report, fresh from the current state: versions, machine, settings counts, the
    /// last scan of this run, the warnings shown now and the newest `FeedbackReport::maxLogLines` history records
    /// (one lstat each).
    FeedbackReport::Snapshot feedbackSnapshot() const;

    // The pieces of the diagnostics, read-only.

    /// The problems of one outcome, each "<path with ~> (<rule id>): <what>": a failed move, a move whose place in
    /// the Trash was not confirmed, a move missing from the log, in this order. Empty for skipped items, clean moves
    /// and dry runs. The rule id is the artifact's own, also when no rule of the catalog has it.
    static std::vector<std::string> outcomeProblemLines(const CleanupOutcome &outcome);

    /// The machine's model name from the firmware tables (DMI product name, else the device tree's model), trimmed;
    /// "unknown computer" when neither can be read. Reads two small files.
    static std::string currentHardwareModel();

    /// The first of `files` that holds a model name: its bytes before the first zero byte, trimmed of white space,
    /// invalid UTF-8 replaced. "unknown computer" when none does.
    static std::string hardwareModelFromFiles(const std::vector<std::string> &files);

signals:
    void feedbackDraftChanged();

private:
    const AlertModel &m_alert;
    const LocationsModel &m_locations;
    const ScansModel &m_scans;
    const HistoryModel &m_history;
    FeedbackDraft m_feedbackDraft;
};

} // namespace quarnel
