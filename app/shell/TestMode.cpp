/*
 * Detects a test run from the environment and builds settings stores in unique temporary folders.
 */
#include "app/shell/TestMode.h"

#include "core/base/Environment.h"
#include "core/base/Uuid.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace quarnel
{

bool isRunningTests()
{
    static const bool runningTests = std::getenv("XCTestConfigurationFilePath") != nullptr;
    return runningTests;
}

SettingsStore previewStore()
{
    SettingsStore store{Environment::temporaryDirectory() + "/QuarnelPreview-" + makeUUIDString()};
    std::error_code ignored;
    // The overload with an error code reports a file system failure in `ignored` instead of
    // throwing.
    std::filesystem::create_directories(store.directory, ignored);
    return store;
}

} // namespace quarnel
