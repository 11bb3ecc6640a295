#pragma once

#include "app/ui/DynamicColor.h"

#include <QString>

#include <array>
#include <optional>

namespace quarnel
{

/// The panes of the Settings window; the declaration order is the order of the sidebar rows.
enum class SettingsPane {
    general,
    scanning,
    rules,
};

inline constexpr std::array<SettingsPane, 3> allSettingsPanes = {
    SettingsPane::general,
    SettingsPane::scanning,
    SettingsPane::rules,
};

/// "general", "scanning", "rules".
QString rawValue(SettingsPane pane);

/// Only an exact raw value gives a pane.
std::optional<SettingsPane> settingsPaneFromRaw(const QString &raw);

/// "General", "Scanning", "Cleanup Rules".
QString title(SettingsPane pane);

QString subtitle(SettingsPane pane);

/// The bundled symbol drawn on the pane's icon.
QString symbolName(SettingsPane pane);

/// Grey, blue, green.
DynamicColor paneColor(SettingsPane pane);

/// The pane last shown, kept in the user defaults (`QSettings`) under "settingsPane": general when nothing or
/// something else is stored there.
SettingsPane storedSettingsPane();

void storeSettingsPane(SettingsPane pane);

} // namespace quarnel
