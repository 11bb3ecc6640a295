// The sheet that shows what a finished cleanup or simulation did.
#pragma once

#include "app/model/FinishedCleanup.h"
#include "core/cleanup/CleanupReport.h"

#include <QDialog>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

class QPushButton;
class QVBoxLayout;

namespace quarnel
{

class ProblemReportModel;
class HistoryModel;
class LocationsModel;
class CoalescedRefresh;
class WindowRouter;
class Workspace;

/// The outcome of a finished cleanup or simulation, as a window-modal sheet over the main window: what moved (or
/// would), how the cleaned project shrank, items missing from the log or not confirmed in the Trash, the skipped and
/// failed items with their reasons, and after a real cleanup that the Trash must be emptied. It leads on to Cleanup
/// History and a problem report (through `router`, enabled only while those windows have scenes) and selects the
/// moved items in the Trash in the file manager (through `workspace`; disabled once none is still there). Return,
/// Escape and "Done" close it. It grows past its frame when its texts wrap. GUI thread only; the model, router and
/// workspace must outlive the sheet.
class CleanupResultSheet : public QDialog
{
    Q_OBJECT

public:
    static constexpr int frameWidth = 560;

    CleanupResultSheet(LocationsModel &locationsModel,
        HistoryModel &historyModel,
        ProblemReportModel &problemReportModel,
        WindowRouter &router,
        Workspace &workspace,
        FinishedCleanup finished,
        QWidget *parent = nullptr);

    const FinishedCleanup &finished() const { return m_finished; }

    /// The least height of the sheet for `report`: 64 more after a real cleanup, 440 with problems (else 280), 140 more
    /// with unconfirmed moves.
    static int frameHeight(const CleanupReport &report);

    /// "<n> item(s) moved." or, for a dry run, "<n> item(s) passed all safety checks. Turn off dry run in Settings to
    /// clean for real.", n being the succeeded outcomes.
    static QString summaryText(const CleanupReport &report);

    /// Why an item was skipped or failed, the paths in it under the home folder written with "~"; empty for a moved
    /// or would-be-moved item.
    static QString outcomeReason(const CleanupOutcome &outcome);

    /// `text` with every path that is `home` or lies inside it written from "~" on (a longer name that only starts
    /// like it is left alone). `home` "" or "/" changes nothing.
    static QString withHomeAbbreviated(const QString &text, const QString &home);

    /// The cleaned project's size before and after: its source and every sized artifact before; after a real
    /// cleanup the project as the model now knows it, otherwise (a dry run, or the project is no longer known)
    /// before less the reclaimed bytes, never below 0.
    struct ProjectSizes {
        std::int64_t before = 0;
        std::int64_t after = 0;
    };

    static ProjectSizes projectSizes(const FinishedCleanup &finished, const std::optional<Project> &current);

protected:
    void changeEvent(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void buildTitle(QVBoxLayout *layout);
    void buildFigures(QVBoxLayout *layout);
    void buildNotices(QVBoxLayout *layout);
    void buildItemLists(QVBoxLayout *layout);
    void buildButtons(QVBoxLayout *layout);
    void watchModel();
    void refresh();
    void showInTrash();
    void openHistory();
    void reportProblem();
    void fitHeight();
    QStringList trashPaths() const;

    LocationsModel &m_locationsModel;
    HistoryModel &m_historyModel;
    ProblemReportModel &m_problemReportModel;
    WindowRouter &m_router;
    Workspace &m_workspace;
    const FinishedCleanup m_finished;
    /// The report's problem lines as the sheet was built: what "Report a Problem…" quotes.
    const std::vector<std::string> m_problemLines;
    QPushButton *m_historyButton = nullptr;
    QPushButton *m_reportButton = nullptr;
    QPushButton *m_trashButton = nullptr;
    QPushButton *m_doneButton;
    CoalescedRefresh *m_refresh;
};

} // namespace quarnel
