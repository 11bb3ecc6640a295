// The Cleanup Rules pane of Settings.
#pragma once

#include "app/settings/RulesArrangement.h"
#include "core/rules/Ecosystem.h"

#include <QWidget>

#include <map>
#include <set>

class QCheckBox;
class QLabel;
class QPushButton;

namespace quarnel
{

class LocationsModel;
class ProjectTotals;
class CoalescedRefresh;
class ContentUnavailableView;
class EcosystemGroup;
class FormSection;
class GroupedForm;
class ToggleSwitch;

/// The Cleanup Rules pane: the rule catalog grouped by ecosystem, the ecosystems found in the user's projects first
/// (largest first), filtered by the window's search text. Turning a category off lists it in the settings'
/// disabled categories (saved at once); nothing is ever deleted by it. The found-only setting is kept in the user
/// defaults ("rulesOnlyFound"); the open groups are view state that starts empty. GUI thread only.
class RulesPane : public QWidget
{
    Q_OBJECT

public:
    RulesPane(
        LocationsModel &locationsModel, ProjectTotals &projectTotals, const QString &query, QWidget *parent = nullptr);

    const QString &query() const { return m_query; }

    /// The window's search text changed: the pane follows at once.
    void setQuery(const QString &query);

    /// The stored found-only setting.
    static bool storedOnlyFound();
    static void storeOnlyFound(bool onlyFound);

    const std::set<Ecosystem> &expanded() const { return m_expanded; }

    /// What the pane shows now.
    const RulesArrangement &arrangement() const { return m_arrangement; }

    EcosystemGroup *group(Ecosystem ecosystem) const { return m_groups.at(ecosystem); }

    FormSection *foundSection() const { return m_foundSection; }

    FormSection *otherSection() const { return m_otherSection; }

    /// Runs a pending refresh now.
    void refreshNow();

private:
    void refresh();
    void toggleExpanded(Ecosystem ecosystem);
    void setCategoriesEnabled(const std::vector<RuleCategory> &categories, bool on);

    LocationsModel &m_locationsModel;
    ProjectTotals &m_projectTotals;
    QString m_query;
    std::set<Ecosystem> m_expanded;
    RulesArrangement m_arrangement;
    CoalescedRefresh *m_refresh;
    GroupedForm *m_form;
    QLabel *m_countLine;
    QPushButton *m_turnAllOn;
    QWidget *m_onlyFoundRow;
    ToggleSwitch *m_onlyFound;
    FormSection *m_foundSection;
    QWidget *m_foundList;
    FormSection *m_otherSection;
    QWidget *m_otherList;
    ContentUnavailableView *m_noResults;
    std::map<Ecosystem, EcosystemGroup *> m_groups;
};

} // namespace quarnel
