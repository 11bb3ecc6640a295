#pragma once

// moc (Qt 6.4) fails on <compare> and <concepts> when they are the first standard headers it reads; a Qt header
// read first avoids that. Keep this include first.
// clang-format off
#include <QWidget>
// clang-format on

#include "app/model/Breakdown.h"

#include <optional>
#include <string>
#include <vector>

class QLabel;
class QScrollArea;
class QVBoxLayout;

namespace quarnel
{

class AppModel;
class BarRow;
class CoalescedRefresh;
class EcosystemLegendRow;
class EcosystemStackedBar;
class LinkButton;

/// The inspector column while no project is focused: where the reclaimable space lies. A large total with a
/// one-line summary, then the bytes by ecosystem (a stacked bar with a legend), by activity status, by rule category
/// and, in the selection scope, by project. Legend and activity rows toggle the project list's filters; a project
/// row focuses that project. Scope `all` counts every eligible artifact of the known projects, `selection` only the
/// checked ones. Follows the model (one refresh per event-loop turn); rows are updated in place, so the scroll
/// position and keyboard focus stay.
class OverviewView : public QWidget
{
    Q_OBJECT

public:
    OverviewView(AppModel &model, BreakdownScope scope, QWidget *parent = nullptr);

    BreakdownScope scope() const { return m_scope; }

    void setScope(BreakdownScope scope);

    /// Brings the view up to date with the model at once, instead of at the next turn of the event loop.
    void refreshNow();

protected:
    void showEvent(QShowEvent *event) override;

private:
    void refresh();
    void refreshHeader(std::int64_t total);
    void refreshEcosystems(const std::vector<BreakdownSlice<Ecosystem>> &slices, std::int64_t total);
    void refreshActivity();
    void refreshCategories(const std::vector<ProjectArtifact> &pairs);
    void refreshProjects();

    /// Makes the pool hold exactly `count` rows, the first ones kept, new ones appended to `layout`.
    template <typename Row, typename Make>
    void resizePool(std::vector<Row *> &pool, QVBoxLayout *layout, std::size_t count, Make make);

    AppModel &m_model;
    BreakdownScope m_scope;
    CoalescedRefresh *m_refresh;

    QScrollArea *m_scroll;
    QLabel *m_caption;
    LinkButton *m_deselectAll;
    QLabel *m_total;
    QLabel *m_summary;
    QLabel *m_empty;
    QWidget *m_sections;
    EcosystemStackedBar *m_ecosystemBar;
    QVBoxLayout *m_legendLayout;
    std::vector<EcosystemLegendRow *> m_legendRows;
    std::vector<BarRow *> m_activityRows;
    QVBoxLayout *m_categoryLayout;
    std::vector<BarRow *> m_categoryRows;
    QWidget *m_projectSection;
    QVBoxLayout *m_projectLayout;
    std::vector<BarRow *> m_projectRows;
    /// The project of each project row, by row index.
    std::vector<std::string> m_projectPaths;
    QLabel *m_footer;
};

} // namespace quarnel
