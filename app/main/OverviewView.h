// The inspector's overview of where the reclaimable space lies.
#pragma once

#include "app/model/Breakdown.h"

#include <QWidget>

#include <optional>
#include <string>
#include <utility>
#include <vector>

class QLabel;
class QScrollArea;
class QVBoxLayout;

namespace quarnel
{

class BrowseModel;
class LocationsModel;
class ProjectTotals;
class ScansModel;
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
    OverviewView(LocationsModel &locationsModel,
        BrowseModel &browseModel,
        ProjectTotals &projectTotals,
        ScansModel &scansModel,
        BreakdownScope scope,
        QWidget *parent = nullptr);

    BreakdownScope scope() const { return m_scope; }

    void setScope(BreakdownScope scope);

    /// Brings the view up to date with the model at once, instead of at the next turn of the event loop.
    void refreshNow();

protected:
    void showEvent(QShowEvent *event) override;

private:
    void buildHeader(QWidget *content, QVBoxLayout *stack);
    void buildSections(QWidget *content, QVBoxLayout *stack);
    void watchModel();
    void refresh();
    /// `pairs`: the artifacts of the breakdown (of every known project in the `all` scope).
    void refreshHeader(const Breakdown &breakdown);
    void refreshEcosystems(const std::vector<BreakdownSlice<Ecosystem>> &slices, std::int64_t total);
    void refreshActivity(const Breakdown &breakdown);
    void refreshCategories(const std::vector<BreakdownSlice<RuleCategory>> &slices);
    void refreshProjects();

    /// Rows by what they show (an ecosystem, a category, a project's path), in layout order.
    template <typename Key, typename Row>
    using RowPool = std::vector<std::pair<Key, Row *>>;

    /// Makes the pool hold one row per key, in key order: a key's row is kept (so its focus stays with it), new keys
    /// get rows from `make(key)`, rows of keys that are gone are deleted.
    template <typename Key, typename Row, typename Make>
    static void keepRows(RowPool<Key, Row> &pool, QVBoxLayout *layout, const std::vector<Key> &keys, Make make);

    LocationsModel &m_locationsModel;
    BrowseModel &m_browseModel;
    ProjectTotals &m_projectTotals;
    ScansModel &m_scansModel;
    BreakdownScope m_scope;
    /// Whether a scan ran at the last look: the empty state's text changes when one starts or ends.
    bool m_scanning = false;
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
    RowPool<Ecosystem, EcosystemLegendRow> m_legendRows;
    std::vector<BarRow *> m_activityRows;
    QVBoxLayout *m_categoryLayout;
    RowPool<RuleCategory, BarRow> m_categoryRows;
    QWidget *m_projectSection;
    QVBoxLayout *m_projectLayout;
    RowPool<std::string, BarRow> m_projectRows;
    QLabel *m_footer;
};

} // namespace quarnel
