// The strip at the bottom of the main window.
#pragma once

#include "app/model/Breakdown.h"
#include "core/base/Date.h"
#include "core/rules/Ecosystem.h"

#include <QAbstractButton>
#include <QString>
#include <QWidget>

#include <functional>
#include <vector>

class QLabel;
class QHBoxLayout;
class QPushButton;

namespace quarnel
{

class BrowseModel;
class CleanupModel;
class HistoryModel;
class LocationsModel;
class ProjectTotals;
class ScansModel;
class CoalescedRefresh;
class EcosystemStackedBar;
class Spinner;

/// The strip at the bottom of the main window: what the last scan found and could free, whether a scan runs, dry
/// run, what waits in the Trash, a small bar of reclaimable space by ecosystem that brings up the overview, the
/// selection with "Deselect", and the button that asks for the cleanup of the selection. Reads the model at each
/// refresh and keeps nothing of its own. GUI thread only.
class SummaryBar : public QWidget
{
    Q_OBJECT

public:
    /// The button over the shared stacked bar of reclaimable space by ecosystem (8 px high, 140 px wide): a segment
    /// shows its own tooltip and dims the others while hovered; a press anywhere on it brings up the overview.
    class EcosystemBar : public QAbstractButton
    {
    public:
        explicit EcosystemBar(QWidget *parent = nullptr);
        void setSlices(std::vector<BreakdownSlice<Ecosystem>> slices);

        const std::vector<BreakdownSlice<Ecosystem>> &slices() const { return m_slices; }

        EcosystemStackedBar *stackedBar() const { return m_bar; }

        QSize sizeHint() const override { return QSize(barWidth, 16); }

        static constexpr int barWidth = 140;

    protected:
        void paintEvent(QPaintEvent *event) override;
        void focusInEvent(QFocusEvent *event) override;

    private:
        std::vector<BreakdownSlice<Ecosystem>> m_slices;
        EcosystemStackedBar *m_bar;
        bool m_keyboardFocus = false;
    };

    /// The cleanup button's tooltip for the state: why it is disabled, or empty when it is enabled.
    static QString cleanupHelp(bool scanning, bool cleaning, bool planEmpty);

    explicit SummaryBar(LocationsModel &locationsModel,
        BrowseModel &browseModel,
        ProjectTotals &projectTotals,
        ScansModel &scansModel,
        HistoryModel &historyModel,
        CleanupModel &cleanupModel,
        std::function<Date()> now,
        QWidget *parent = nullptr);

    void flushRefresh();

    /// The least width that keeps the totals, the selection with its Deselect button and the cleanup button whole,
    /// the actions in a second row below the totals, at the current fonts.
    int minimumContentWidth() const;

    /// Whether the selection and the cleanup button stand in a second row, for want of room beside the totals.
    bool isWrapped() const { return m_wrapped; }

    QLabel *totalsLabel() const { return m_totals; }

    /// The first line's key for `count` projects: "1 project scanned", "2 projects scanned".
    static QStringView totalsKey(std::size_t count);

    /// The status line's texts as shown, in order (for tests and assistive tools).
    QString statusText() const;

    QPushButton *cleanupButton() const { return m_cleanup; }

    QPushButton *deselectButton() const { return m_deselect; }

    QLabel *selectionLabel() const { return m_selection; }

    /// The status line's labels, in order: "Scanned …", "· Updating…", "· Dry run is on", "· … waiting in the Trash".
    QList<QLabel *> statusLabels() const { return {m_scanned, m_updatingLabel, m_dryRun, m_trash}; }

    EcosystemBar *ecosystemBar() const { return m_bar; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void refresh();
    /// Shows the stacked bar only where the totals, the selection and the cleanup button keep their whole width.
    void fitContent();
    /// The selection, Deselect and the cleanup button side by side, as wide as they ask.
    int actionsWidth() const;
    /// The first line in full where it fits, else as plain text cut with an ellipsis at the column's width.
    void fitTotals();
    /// The status line in full where it fits, else shortened with an ellipsis at the column's width.
    void fitStatus();

    LocationsModel &m_locationsModel;
    BrowseModel &m_browseModel;
    std::function<Date()> m_now;
    ProjectTotals &m_projectTotals;
    ScansModel &m_scansModel;
    HistoryModel &m_historyModel;
    CleanupModel &m_cleanupModel;
    CoalescedRefresh *m_refresh;
    QWidget *m_totalsColumn;
    QLabel *m_totals;
    QString m_totalsHtml;
    QString m_totalsPlain;
    int m_totalsWidth = 0;
    QLabel *m_scanned;
    QWidget *m_updating;
    QLabel *m_updatingLabel;
    Spinner *m_spinner;
    QLabel *m_dryRun;
    QLabel *m_trash;
    EcosystemBar *m_bar;
    bool m_hasSlices = false;
    QLabel *m_selection;
    QPushButton *m_deselect;
    QPushButton *m_cleanup;
    QWidget *m_actions = nullptr;
    QHBoxLayout *m_firstRow = nullptr;
    QHBoxLayout *m_secondRow = nullptr;
    bool m_wrapped = false;
};

} // namespace quarnel
