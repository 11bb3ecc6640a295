// The sheet that confirms a pending cleanup before anything moves.
#pragma once

#include "app/model/PendingCleanup.h"
#include "core/cleanup/CleanupPlan.h"
#include "core/rules/Project.h"

#include <QDialog>
#include <QString>

#include <cstdint>
#include <vector>

class QLabel;
class QPushButton;

namespace quarnel
{

class CleanupModel;
class LocationsModel;
class CleanupItemList;
class CoalescedRefresh;
class SymbolLabel;

/// The last step before anything moves: a window-modal sheet over the main window listing what the pending cleanup
/// will act on, with its total, a notice that follows the cleanup's own dry-run flag (never the current setting),
/// and warnings about recently active projects and about items holding files committed to Git. Return presses
/// the focused button, and confirms while no other button has the focus (the confirm button is disabled while a
/// cleanup runs, so a second Return starts nothing); Escape or "Cancel" rejects; the sheet itself
/// writes nothing into the model but the confirmation. It grows past 640 x 480 when its notices wrap. GUI thread
/// only; `model` must outlive the sheet.
class CleanupConfirmSheet : public QDialog
{
    Q_OBJECT

public:
    static constexpr int minimumWidth = 640;
    static constexpr int minimumHeight = 480;

    CleanupConfirmSheet(
        LocationsModel &locationsModel, CleanupModel &cleanupModel, PendingCleanup pending, QWidget *parent = nullptr);

    const PendingCleanup &pending() const { return m_pending; }

    /// The warning for the active projects `projects` (at least one) with an active window of `activeDays` days:
    /// up to three names, then "N more", joined as a list in the default locale.
    static QString activeProjectsWarning(const std::vector<Project> &projects, std::int64_t activeDays);

    /// Plan items whose artifact holds at least one file committed to Git.
    static std::int64_t trackedItemCount(const CleanupPlan &plan);

    /// Plan items in a repository whose index could not be read.
    static std::int64_t unknownTrackingItemCount(const CleanupPlan &plan);

protected:
    void changeEvent(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void confirm();
    void refresh();
    void styleConfirmButton();
    void fitHeight();

    LocationsModel &m_locationsModel;
    CleanupModel &m_cleanupModel;
    const PendingCleanup m_pending;
    SymbolLabel *m_activeWarning;
    QPushButton *m_confirmButton;
    CoalescedRefresh *m_refresh;
};

} // namespace quarnel
