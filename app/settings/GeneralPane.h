#pragma once

#include "app/settings/SettingsEnvironment.h"
#include "core/rules/ActivitySettings.h"

#include <QString>
#include <QWidget>

#include <functional>

class QComboBox;
class QPushButton;

namespace quarnel
{

class CoalescedRefresh;
class DaysField;
class FormRow;
class GroupedForm;
class ToggleSwitch;

/// The General pane: the tray icon, how project activity is judged, the folding of minor ecosystems, the dry
/// run, where updates come from, and the way to the Cleanup History. It keeps no state: every control shows what
/// the model (or the updater) holds at each refresh, and every change the user makes is one write of the model's
/// settings (saved at once) or one call of the updater. GUI thread only.
class GeneralPane : public QWidget
{
    Q_OBJECT

public:
    explicit GeneralPane(SettingsEnvironment environment, QWidget *parent = nullptr);

    /// The help text of "Judge activity by" for the source now chosen, and of "Dry run" with and without the lock.
    static QString activitySourceHelp(ActivitySource source);
    static QString dryRunHelp(bool locked);

    /// "Never" for 0, else "Under N%".
    static QString minorEcosystemChoiceTitle(int percent);

    /// The dry run cannot change while a cleanup waits for confirmation or runs.
    bool isDryRunLocked() const;

    /// Runs a pending refresh now (tests, and after a commit of a day count).
    void refreshNow();

private:
    void buildMenuBarSection(GroupedForm *form);
    void buildActivitySection(GroupedForm *form);
    void buildProjectListSection(GroupedForm *form);
    void buildSafetySection(GroupedForm *form);
    void buildUpdatesSection(GroupedForm *form);
    void watchModel();
    void refresh();
    void writeActivity(const std::function<void(ActivitySettings &)> &edit);

    SettingsEnvironment m_environment;
    CoalescedRefresh *m_refresh;
    ToggleSwitch *m_menuBar = nullptr;
    FormRow *m_menuBarRow = nullptr;
    QComboBox *m_source = nullptr;
    FormRow *m_sourceRow = nullptr;
    DaysField *m_activeDays = nullptr;
    DaysField *m_inactiveDays = nullptr;
    QWidget *m_restoreRow = nullptr;
    QComboBox *m_fold = nullptr;
    ToggleSwitch *m_dryRun = nullptr;
    FormRow *m_dryRunRow = nullptr;
    QPushButton *m_history = nullptr;
    QPushButton *m_checkNow = nullptr;
};

} // namespace quarnel
