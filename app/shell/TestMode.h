#pragma once

#include "core/store/SettingsStore.h"

namespace quarnel
{

/// True when the environment holds `XCTestConfigurationFilePath` (any value, also empty). Read once, on first use,
/// and kept for the life of the process. In test mode the settings live in a fresh temporary folder, the updater is
/// not started and the main window is empty.
bool isRunningTests();

/// The store of test mode: a new folder "QuarnelPreview-<UUID>" in the temporary folder, made on every call. A folder
/// that cannot be made is not an error: the store's reads and writes then fail as for any missing folder.
SettingsStore previewStore();

} // namespace quarnel
