/*
 * Builds the general settings form and keeps it in step with the models behind it. A control's
 * handler copies the current settings, changes one part and hands the copy back to the locations
 * model; other buttons go to the router or the updater. Values flow the other way through
 * `refresh`, which reads everything again and sets every control. It runs once after construction,
 * on the signals connected in `watchModel`, and directly after edits that must show their stored
 * result at once.
 */
#include "app/settings/GeneralPane.h"

#include "app/model/CleanupModel.h"
#include "app/model/LocationsModel.h"
#include "app/settings/DaysField.h"
#include "app/settings/LabelledPicker.h"
#include "app/ui/CoalescedRefresh.h"
#include "app/ui/FormRow.h"
#include "app/ui/FormSection.h"
#include "app/ui/GroupedForm.h"
#include "app/ui/ToggleSwitch.h"
#include "app/ui/Updater.h"
#include "app/ui/WindowRouter.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

namespace quarnel
{

namespace
{

const QString menuBarHelp = QStringLiteral("See reclaimable space and start a scan from the system tray.");
const QString noTrayHelp = QStringLiteral("This desktop has no system tray, so Quarnel can't show itself there.");

ToggleSwitch *makeSwitch(const QString &name, QWidget *parent)
{
    auto *toggle = new ToggleSwitch(parent);
    toggle->setObjectName(name);
    return toggle;
}

QPushButton *makeButton(const QString &title, const QString &name, QWidget *parent)
{
    auto *button = new QPushButton(title, parent);
    button->setObjectName(name);
    // In a dialog, an auto-default button can be pressed by Return. Return is also what commits a
    // day field, so that behaviour is switched off.
    button->setAutoDefault(false);
    return button;
}

/// A row that holds only a button, on the trailing side.
QWidget *makeButtonRow(QPushButton *button)
{
    auto *row = new QWidget;
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addStretch(1);
    // Adding the button to the layout makes the row its parent, so hiding the row hides the button
    // too.
    layout->addWidget(button);
    return row;
}

void showChecked(ToggleSwitch *toggle, bool checked)
{
    toggle->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
}

} // namespace

// The order matters: `refresh` uses controls from all five sections without null checks, so they
// are built before any signal is watched. The direct call at the end fills in the first values.
GeneralPane::GeneralPane(SettingsEnvironment environment, QWidget *parent)
    : QWidget(parent)
    , m_environment(std::move(environment))
    , m_refresh(new CoalescedRefresh(this, [this] {
        refresh();
    }))
{
    setObjectName(QStringLiteral("generalPane"));
    auto *form = new GroupedForm(this);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(form);

    buildMenuBarSection(form);
    buildActivitySection(form);
    buildProjectListSection(form);
    buildSafetySection(form);
    buildUpdatesSection(form);

    watchModel();
    refresh();
}

void GeneralPane::buildMenuBarSection(GroupedForm *form)
{
    FormSection *menuBar = form->addSection();
    m_menuBar = makeSwitch(QStringLiteral("showMenuBarExtraSwitch"), this);
    m_menuBarRow = menuBar->addRow(QStringLiteral("Show in system tray"), menuBarHelp, m_menuBar);
    connect(m_menuBar, &ToggleSwitch::clicked, this, [this](bool checked) {
        // The copy is taken at the moment of the click, so the other settings keep their latest
        // values when it is written back. The other handlers here do the same.
        AppSettings settings = m_environment.locations.settings();
        settings.showMenuBarExtra = checked;
        m_environment.locations.setSettings(std::move(settings));
    });
}

void GeneralPane::buildActivitySection(GroupedForm *form)
{
    FormSection *activity = form->addSection(QStringLiteral("Project Activity"));
    m_source = new LabelledPicker(this);
    m_source->setObjectName(QStringLiteral("activitySourcePicker"));
    // Each item carries its enum value as data. Both the handler and `refresh` go by that value,
    // so the order of the items is free to change.
    for (ActivitySource source : allActivitySources)
        m_source->addItem(QString::fromUtf8(displayName(source)), static_cast<int>(source));
    m_sourceRow = activity->addRow(QStringLiteral("Judge activity by"), QString(), m_source);
    // `activated` fires only for a choice by the user. `refresh` can set the index without causing
    // another write.
    connect(m_source, &QComboBox::activated, this, [this](int index) {
        const auto source = static_cast<ActivitySource>(m_source->itemData(index).toInt());
        writeActivity([source](ActivitySettings &settings) {
            // Rebuilt from the current day counts and the new source, so changing the source keeps
            // both limits.
            settings = ActivitySettings(settings.activeDays(), settings.inactiveDays(), source);
        });
    });

    m_activeDays = new DaysField(QStringLiteral("Active if touched within"), this);
    m_activeDays->setObjectName(QStringLiteral("activeDaysField"));
    activity->addRow(QStringLiteral("Active if touched within"), QString(), m_activeDays);
    // The field reports the number as typed, possibly outside its range. What the settings make of
    // it comes back to the field through `writeActivity`.
    connect(m_activeDays, &DaysField::committed, this, [this](std::int64_t days) {
        writeActivity([days](ActivitySettings &settings) {
            settings.setActiveDays(days);
        });
    });
    m_inactiveDays = new DaysField(QStringLiteral("Inactive if untouched for"), this);
    m_inactiveDays->setObjectName(QStringLiteral("inactiveDaysField"));
    activity->addRow(QStringLiteral("Inactive if untouched for"), QString(), m_inactiveDays);
    connect(m_inactiveDays, &DaysField::committed, this, [this](std::int64_t days) {
        writeActivity([days](ActivitySettings &settings) {
            settings.setInactiveDays(days);
        });
    });

    auto *restore =
        makeButton(QStringLiteral("Restore Defaults"), QStringLiteral("restoreActivityDefaultsButton"), this);
    // The whole row is kept as a member, not the button, because `refresh` hides the row while the
    // defaults are in force.
    m_restoreRow = makeButtonRow(restore);
    activity->addRow(m_restoreRow);
    connect(restore, &QPushButton::clicked, this, [this] {
        // Replaces only the activity part; the tray, dry run and ecosystem settings stay as they
        // are.
        writeActivity([](ActivitySettings &settings) {
            settings = ActivitySettings();
        });
    });
}

void GeneralPane::buildProjectListSection(GroupedForm *form)
{
    FormSection *list = form->addSection(QStringLiteral("Project List"));
    m_fold = new LabelledPicker(this);
    m_fold->setObjectName(QStringLiteral("minorEcosystemPicker"));
    // The percentage is the item's data and the title is only for display, so the handler never
    // has to parse text.
    for (int percent : AppSettings::minorEcosystemPercentChoices)
        m_fold->addItem(minorEcosystemChoiceTitle(percent), percent);
    list->addRow(QStringLiteral("Fold minor ecosystems"),
        QStringLiteral("Ecosystems with little source code in a project, like a .NET app's platform glue, collapse "
                       "into a +N badge. Ones with something to clean always show."),
        m_fold);
    connect(m_fold, &QComboBox::activated, this, [this](int index) {
        AppSettings settings = m_environment.locations.settings();
        settings.minorEcosystemPercent = m_fold->itemData(index).toInt();
        m_environment.locations.setSettings(std::move(settings));
        // Shows the stored value at once, without relying on a change signal from the model.
        refreshNow();
    });
}

void GeneralPane::buildSafetySection(GroupedForm *form)
{
    FormSection *safety = form->addSection(QStringLiteral("Cleanup Safety"));
    m_dryRun = makeSwitch(QStringLiteral("dryRunSwitch"), this);
    m_dryRunRow = safety->addRow(QStringLiteral("Dry run"), dryRunHelp(false), m_dryRun);
    connect(m_dryRun, &ToggleSwitch::clicked, this, [this](bool checked) {
        // The switch's enabled state dates from the last refresh, and a cleanup may have begun
        // since. The lock is therefore tested again at the click, and the refresh puts the switch
        // back to the stored setting.
        if (isDryRunLocked()) {
            refreshNow();
            return;
        }
        AppSettings settings = m_environment.locations.settings();
        settings.dryRun = checked;
        m_environment.locations.setSettings(std::move(settings));
    });
    m_history = makeButton(QStringLiteral("Cleanup History…"), QStringLiteral("cleanupHistoryButton"), this);
    const QString trashHelp =
        QStringLiteral("Permanent deletion is not supported. Until you empty the Trash, Cleanup History shows where "
                       "each item is, and its Put Back returns it.");
    // Named by its own title, as Check Now: the row's title is a statement, not what the button does.
    m_history->setAccessibleName(m_history->text());
    m_history->setAccessibleDescription(QStringLiteral("Removed items go to the Trash. ") + trashHelp);
    safety->addRow(QStringLiteral("Removed items go to the Trash"), trashHelp, m_history);
    connect(m_history, &QPushButton::clicked, this, [this] {
        m_environment.router.open(WindowID::history);
    });
}

void GeneralPane::buildUpdatesSection(GroupedForm *form)
{
    // Updates: the package manager brings them, so there is nothing to switch on or off here.
    FormSection *updates = form->addSection(QStringLiteral("Updates"));
    m_checkNow = makeButton(QStringLiteral("Check Now"), QStringLiteral("checkNowButton"), this);
    // Named by its own title: the row's title is a sentence about updates, not the button's name.
    m_checkNow->setAccessibleName(m_checkNow->text());
    m_checkNow->setAccessibleDescription(Updater::updateSourceText());
    updates->addRow(Updater::updateSourceText(), QString(), m_checkNow);
    connect(m_checkNow, &QPushButton::clicked, this, [this] {
        m_environment.updater.checkForUpdates();
    });
}

// Each signal stands for something `refresh` reads: the settings, the two halves of the dry run
// lock, whether updates can be checked, and whether the history window exists. A new input to
// `refresh` needs its signal here. The tray has none, so it is asked again on each refresh.
void GeneralPane::watchModel()
{
    Updater &updater = m_environment.updater;
    m_refresh->watch(&m_environment.locations, &LocationsModel::settingsChanged);
    m_refresh->watch(&m_environment.cleanup, &CleanupModel::pendingCleanupChanged);
    m_refresh->watch(&m_environment.cleanup, &CleanupModel::isCleaningChanged);
    m_refresh->watch(&updater, &Updater::canCheckForUpdatesChanged);
    m_refresh->watch(&m_environment.router, &WindowRouter::scenesChanged);
}

QString GeneralPane::activitySourceHelp(ActivitySource source)
{
    // There is no default case, so a compiler that warns about switches can point out a new source
    // without a text. The empty string after the switch covers values outside the enum.
    switch (source) {
    case ActivitySource::gitActivity:
        return QStringLiteral("Uses the last commit, checkout, merge or pull. Projects outside Git use file changes.");
    case ActivitySource::fileModification:
        return QStringLiteral(
            "Uses the newest file change. Editors and tools that touch files can make old projects look active.");
    }
    return {};
}

QString GeneralPane::dryRunHelp(bool locked)
{
    return locked ? QStringLiteral("Can't be changed while a cleanup is waiting for confirmation or running.")
                  : QStringLiteral("Run every safety check and show what would be removed, without moving anything.");
}

QString GeneralPane::minorEcosystemChoiceTitle(int percent)
{
    // A stored 0 stands for no folding and reads "Never"; a value of 5 would read "Under 5%".
    return percent == 0 ? QStringLiteral("Never") : QStringLiteral("Under %1%").arg(percent);
}

bool GeneralPane::isDryRunLocked() const
{
    // The lock spans both stages, from a cleanup awaiting confirmation through to the end of its
    // run, so the dry run choice stays the same between what was proposed and what is carried out.
    return m_environment.cleanup.pendingCleanup().has_value() || m_environment.cleanup.isCleaning();
}

void GeneralPane::refreshNow()
{
    refresh();
}

// Shared path for every activity edit. `edit` works on a copy, so the model sees one complete
// change. The write must come before the refresh, which reads the result back from the model; a
// typed number that was adjusted is then replaced by the stored one.
void GeneralPane::writeActivity(const std::function<void(ActivitySettings &)> &edit)
{
    AppSettings settings = m_environment.locations.settings();
    edit(settings.activity);
    m_environment.locations.setSettings(std::move(settings));
    // Both day rows show the normalised pair at once, also when nothing changed.
    refreshNow();
}

void GeneralPane::refresh()
{
    const AppSettings &settings = m_environment.locations.settings();
    const Updater &updater = m_environment.updater;

    // An environment that sets no tray check counts as having a tray. The test for the callback
    // comes first so that an unset one is never called.
    const bool hasTray = !m_environment.hasSystemTray || m_environment.hasSystemTray();
    // Shows the stored choice even without a tray; the switch is then disabled, but the setting
    // isn't changed.
    showChecked(m_menuBar, settings.showMenuBarExtra);
    m_menuBar->setEnabled(hasTray);
    m_menuBarRow->setDescription(hasTray ? menuBarHelp : noTrayHelp);

    const ActivitySettings &activity = settings.activity;
    m_source->setCurrentIndex(m_source->findData(static_cast<int>(activity.source())));
    m_sourceRow->setDescription(activitySourceHelp(activity.source()));
    m_activeDays->showValue(activity.activeDays());
    m_inactiveDays->showValue(activity.inactiveDays());
    // Compared as a whole with default settings, so the row appears as soon as the source or
    // either day count differs.
    m_restoreRow->setVisible(activity != ActivitySettings());

    // A stored share that is none of the choices shows as it is, without becoming a choice.
    const int fold = m_fold->findData(settings.minorEcosystemPercent);
    // For a share outside the choices, `findData` gives -1, which clears the selection and lets
    // the placeholder show. A stored 7 that isn't offered would read "7%".
    m_fold->setCurrentIndex(fold);
    m_fold->setPlaceholderText(fold < 0 ? QStringLiteral("%1%").arg(settings.minorEcosystemPercent) : QString());

    const bool locked = isDryRunLocked();
    showChecked(m_dryRun, settings.dryRun);
    m_dryRun->setEnabled(!locked);
    m_dryRunRow->setDescription(dryRunHelp(locked));
    // Enabled only while the router has a history window to open; `scenesChanged` brings this up
    // to date.
    m_history->setEnabled(m_environment.router.hasScene(WindowID::history));

    m_checkNow->setEnabled(updater.canCheckForUpdates());
}

} // namespace quarnel
