/*
 * Shows the rule switches and keeps them in step with the settings, the project footprints and the
 * search text. Everything visible is worked out in refresh(), which gathers those inputs, has
 * RulesArrangement::make sort them out and then moves the existing group widgets between two
 * lists. The click handlers don't touch the rows: they change the settings, the stored found-only
 * value or the set of open groups, and a refresh draws the result.
 */
#include "app/settings/RulesPane.h"

#include "app/model/LocationsModel.h"
#include "app/model/ProjectTotals.h"
#include "app/settings/EcosystemGroup.h"
#include "app/ui/CoalescedRefresh.h"
#include "app/ui/ContentUnavailableView.h"
#include "app/ui/FormRow.h"
#include "app/ui/FormSection.h"
#include "app/ui/GroupedForm.h"
#include "app/ui/ToggleSwitch.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QSettings>
#include <QVBoxLayout>

namespace quarnel
{

namespace
{

const QString onlyFoundKey = QStringLiteral("rulesOnlyFound");

QWidget *makeGroupList(const QString &name)
{
    auto *list = new QWidget;
    list->setObjectName(name);
    // refresh() casts the list's layout to QVBoxLayout without a check, so the layout has to stay
    // of this type.
    auto *column = new QVBoxLayout(list);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    return list;
}

} // namespace

RulesPane::RulesPane(
    LocationsModel &locationsModel, ProjectTotals &projectTotals, const QString &query, QWidget *parent)
    : QWidget(parent)
    , m_locationsModel(locationsModel)
    , m_projectTotals(projectTotals)
    , m_query(query)
    , m_refresh(new CoalescedRefresh(this,
          [this] {
              refresh();
          }))
    , m_form(new GroupedForm(this))
{
    setObjectName(QStringLiteral("rulesPane"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_form);

    // The count line, "Turn All On" and the found-only switch.
    FormSection *summary = m_form->addSection();
    FormRow *countRow = summary->addRow(QString(),
        QStringLiteral("Rules decide which folders Quarnel offers to clean. Turning one off only hides its folders "
                       "from results; nothing is deleted."));
    countRow->titleLabel()->setObjectName(QStringLiteral("rulesCountLine"));
    m_countLine = countRow->titleLabel();
    m_turnAllOn = new QPushButton(QStringLiteral("Turn All On"));
    m_turnAllOn->setObjectName(QStringLiteral("turnAllOnButton"));
    m_turnAllOn->setAccessibleName(QStringLiteral("Turn All On"));
    m_turnAllOn->setAutoDefault(false);
    countRow->setControl(m_turnAllOn);
    // The whole settings value is copied, changed and handed back. There is no refresh() call
    // here; the watch on settingsChanged below brings the pane up to date.
    connect(m_turnAllOn, &QPushButton::clicked, this, [this] {
        AppSettings settings = m_locationsModel.settings();
        settings.disabledCategories.clear();
        m_locationsModel.setSettings(std::move(settings));
    });
    m_onlyFound = new ToggleSwitch;
    m_onlyFound->setObjectName(QStringLiteral("onlyFoundSwitch"));
    m_onlyFoundRow = summary->addRow(QStringLiteral("Show only ecosystems in your projects"), QString(), m_onlyFound);
    // Listens to clicked, not to a change of state, so that the setCheckState in refresh() is not
    // taken for a choice to store. The value is stored first because refresh() reads it back.
    connect(m_onlyFound, &ToggleSwitch::clicked, this, [this](bool checked) {
        storeOnlyFound(checked);
        refresh();
    });

    m_foundSection = m_form->addSection(QStringLiteral("In Your Projects"));
    m_foundSection->setObjectName(QStringLiteral("foundEcosystemsSection"));
    m_foundList = makeGroupList(QStringLiteral("foundEcosystems"));
    m_foundSection->addRow(m_foundList);
    m_otherSection = m_form->addSection(QString());
    m_otherSection->setObjectName(QStringLiteral("otherEcosystemsSection"));
    m_otherList = makeGroupList(QStringLiteral("otherEcosystems"));
    m_otherSection->addRow(m_otherList);

    // One group per ecosystem is made here and kept for the pane's lifetime; refresh() looks them
    // up with m_groups.at(), which throws for an ecosystem without one. All start as children of
    // the "other" list but get a place in a layout only when first shown.
    for (Ecosystem ecosystem : allEcosystems) {
        auto *group = new EcosystemGroup(ecosystem, m_otherList);
        m_groups.emplace(ecosystem, group);
        connect(group, &EcosystemGroup::headerClicked, this, [this, ecosystem] {
            toggleExpanded(ecosystem);
        });
        connect(group, &EcosystemGroup::allSwitched, this, [this, ecosystem](bool on) {
            setCategoriesEnabled(RulesArrangement::categories(ecosystem), on);
        });
        connect(group, &EcosystemGroup::categorySwitched, this, [this](RuleCategory category, bool on) {
            setCategoriesEnabled({category}, on);
        });
    }

    // Lies over the form and lets mouse events through, so the form beneath can still be scrolled
    // and clicked.
    m_noResults = ContentUnavailableView::forSearch(QString(), this);
    m_noResults->setObjectName(QStringLiteral("rulesNoResults"));
    m_noResults->overlay(m_form);
    m_noResults->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_noResults->hide();

    // The footprints follow the known projects; the counts and toggles follow the settings.
    m_refresh->watch(&m_locationsModel, &LocationsModel::settingsChanged);
    m_refresh->watch(&m_locationsModel, &LocationsModel::knownProjectsChanged);
    // Comes last because refresh() uses every widget made above.
    refresh();
}

bool RulesPane::storedOnlyFound()
{
    return QSettings().value(onlyFoundKey, false).toBool();
}

void RulesPane::storeOnlyFound(bool onlyFound)
{
    QSettings().setValue(onlyFoundKey, onlyFound);
}

void RulesPane::setQuery(const QString &query)
{
    // The same text again costs no refresh.
    if (m_query == query)
        return;
    m_query = query;
    refresh();
}

void RulesPane::refreshNow()
{
    refresh();
}

void RulesPane::toggleExpanded(Ecosystem ecosystem)
{
    // During a search every group stays open and a click changes nothing.
    if (m_arrangement.isSearching())
        return;
    // erase returns how many entries it removed: 1 means the group was open and is now closed, 0
    // means it was closed and has to be added.
    if (!m_expanded.erase(ecosystem))
        m_expanded.insert(ecosystem);
    refresh();
}

// Serves both the group's own switch, with all its categories, and a single category's switch,
// with a list of one. Either way the model gets one setSettings call. Switching on a category that
// is already on, or off one already off, leaves the set as it was.
void RulesPane::setCategoriesEnabled(const std::vector<RuleCategory> &categories, bool on)
{
    AppSettings settings = m_locationsModel.settings();
    for (RuleCategory category : categories) {
        if (on)
            settings.disabledCategories.erase(category);
        else
            settings.disabledCategories.insert(category);
    }
    m_locationsModel.setSettings(std::move(settings));
    // Shown at once, so that a switch never lingers in a state the settings do not hold.
    refresh();
}

void RulesPane::refresh()
{
    const std::map<RuleCategory, RuleFootprint> footprints = m_projectTotals.ruleFootprints();
    const std::set<RuleCategory> &disabled = m_locationsModel.settings().disabledCategories;
    m_arrangement = RulesArrangement::make(footprints, disabled, m_query, storedOnlyFound());
    const RulesArrangement &arrangement = m_arrangement;
    QScrollBar *scroll = m_form->verticalScrollBar();
    // Showing, hiding and moving groups changes the form's height, so the position is noted now
    // and put back at the end. setValue keeps it within the new range if the form got shorter.
    const int scrolled = scroll->value();

    // With 3 of the 18 categories disabled this reads "15 of 18 rules on".
    m_countLine->setText(QStringLiteral("%1 of %2 rules on").arg(arrangement.rulesOn).arg(arrangement.rulesTotal));
    m_turnAllOn->setEnabled(!disabled.empty());
    m_onlyFoundRow->setVisible(arrangement.foundSomething);
    m_onlyFound->setCheckState(storedOnlyFound() ? Qt::Checked : Qt::Unchecked);

    // Every group is placed in its section in order; the others hide.
    const auto place = [&](QWidget *list, const std::vector<Ecosystem> &ecosystems) {
        auto *column = static_cast<QVBoxLayout *>(list->layout());
        for (std::size_t index = 0; index < ecosystems.size(); ++index) {
            EcosystemGroup *group = m_groups.at(ecosystems[index]);
            if (group->parentWidget() != list)
                group->setParent(list);
            // Inserting a widget that a layout already holds moves it. If the column holds A, B, C
            // and C, A is wanted, C goes to 0 (C, A, B), then A to 1 (C, A, B); B stays behind
            // them, hidden.
            column->insertWidget(static_cast<int>(index), group);
            group->setShowsDivider(index > 0);
            // Needed each time: setParent hides a widget, and an earlier search may have hidden
            // the group too.
            group->show();
        }
    };
    std::set<Ecosystem> shown(arrangement.found.begin(), arrangement.found.end());
    shown.insert(arrangement.other.begin(), arrangement.other.end());
    for (auto &[ecosystem, group] : m_groups) {
        if (!shown.contains(ecosystem))
            group->hide();
    }
    place(m_foundList, arrangement.found);
    place(m_otherList, arrangement.other);
    for (Ecosystem ecosystem : shown) {
        EcosystemGroup *group = m_groups.at(ecosystem);
        // A search opens groups without touching m_expanded, so clearing it brings back the groups
        // the user had open. matching must have an entry for each shown ecosystem, or at() throws.
        group->showState(arrangement.isSearching() || m_expanded.contains(ecosystem),
            arrangement.matching.at(ecosystem),
            disabled,
            footprints);
    }
    m_foundSection->setVisible(!arrangement.found.empty());
    m_otherSection->setVisible(!arrangement.other.empty());
    m_otherSection->setHeader(arrangement.otherHeader());

    m_noResults->setVisible(arrangement.showsNoResults());
    if (arrangement.showsNoResults()) {
        m_noResults->setSearchQuery(arrangement.trimmedQuery);
        m_noResults->raise();
    }
    scroll->setValue(scrolled);
}

} // namespace quarnel
