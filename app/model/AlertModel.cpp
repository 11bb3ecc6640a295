#include "app/model/AlertModel.h"

#include "app/model/Logging.h"
#include "app/model/TrackedField.h"

#include <utility>

namespace quarnel
{

void AlertModel::setErrorMessage(std::optional<std::string> message)
{
    if (assignChanged(m_errorMessage, std::move(message)))
        emit errorMessageChanged();
}

void AlertModel::addErrorMessage(std::string message)
{
    // Another message may not have been seen yet; neither may hide the other.
    if (!m_errorMessage)
        setErrorMessage(std::move(message));
    else if (m_errorMessage->find(message) == std::string::npos)
        setErrorMessage(*m_errorMessage + "\n" + message);
}

void AlertModel::noteSave(StoredFile file, std::optional<std::string> failure)
{
    bool &failed = file == StoredFile::settings ? m_settingsSaveFailed : m_lastScanSaveFailed;
    if (!failure) {
        failed = false;
        return;
    }
    // Logged at every attempt: the settings are written again at their next change, the last scan at the next scan.
    qCWarning(logStore,
        "Saving %s failed: %s",
        file == StoredFile::settings ? "settings.json" : "last-scan.json",
        failure->c_str());
    if (failed)
        return; // told already; a message at every settings change would only be noise
    failed = true;
    std::string message = "Quarnel couldn't save "
        + std::string(file == StoredFile::settings ? "its settings" : "the last scan") + ": " + *failure;
    if (!message.ends_with('.'))
        message += '.';
    addErrorMessage(std::move(message));
}

} // namespace quarnel
