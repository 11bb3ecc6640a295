/*
 * Maps each Settings pane to its texts, symbol and colour, and remembers the chosen pane between
 * runs. Storing writes the pane's raw value to QSettings; reading turns it back through
 * settingsPaneFromRaw().
 */
#include "app/settings/SettingsPane.h"

#include <QSettings>

namespace quarnel
{

namespace
{

const QString paneKey = QStringLiteral("settingsPane");

} // namespace

// These strings are what is stored, so changing one makes an earlier stored choice unreadable. The
// displayed names come from title() and can change freely.
QString rawValue(SettingsPane pane)
{
    switch (pane) {
    case SettingsPane::general:
        return QStringLiteral("general");
    case SettingsPane::scanning:
        return QStringLiteral("scanning");
    case SettingsPane::rules:
        return QStringLiteral("rules");
    }
    return {};
}

// Compares with rawValue() of each pane, so both directions share one table: "rules" gives the
// rules pane, while its title "Cleanup Rules" gives nothing.
std::optional<SettingsPane> settingsPaneFromRaw(const QString &raw)
{
    for (SettingsPane pane : allSettingsPanes) {
        if (rawValue(pane) == raw)
            return pane;
    }
    return std::nullopt;
}

QString title(SettingsPane pane)
{
    switch (pane) {
    case SettingsPane::general:
        return QStringLiteral("General");
    case SettingsPane::scanning:
        return QStringLiteral("Scanning");
    case SettingsPane::rules:
        return QStringLiteral("Cleanup Rules");
    }
    return {};
}

QString subtitle(SettingsPane pane)
{
    switch (pane) {
    case SettingsPane::general:
        return QStringLiteral("System tray, project activity, cleanup safety and updates.");
    case SettingsPane::scanning:
        return QStringLiteral("Where Quarnel looks for projects, and what it skips.");
    case SettingsPane::rules:
        return QStringLiteral("Which folders Quarnel offers to clean.");
    }
    return {};
}

QString symbolName(SettingsPane pane)
{
    switch (pane) {
    case SettingsPane::general:
        return QStringLiteral("gearshape.fill");
    case SettingsPane::scanning:
        return QStringLiteral("folder.fill");
    case SettingsPane::rules:
        return QStringLiteral("list.bullet.rectangle.fill");
    }
    return {};
}

DynamicColor paneColor(SettingsPane pane)
{
    switch (pane) {
    case SettingsPane::general:
        return SemanticColor::grey;
    case SettingsPane::scanning:
        return SemanticColor::blue;
    case SettingsPane::rules:
        return SemanticColor::green;
    }
    return SemanticColor::grey;
}

SettingsPane storedSettingsPane()
{
    // A value that was never stored or matches no pane falls back to General.
    return settingsPaneFromRaw(QSettings().value(paneKey).toString()).value_or(SettingsPane::general);
}

void storeSettingsPane(SettingsPane pane)
{
    QSettings().setValue(paneKey, rawValue(pane));
}

} // namespace quarnel
