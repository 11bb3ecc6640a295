// The model's part for the alert message every other part writes into.
#pragma once

#include <QObject>

#include <optional>
#include <string>

namespace quarnel
{

/// The model's part that holds the alert message the main window shows. It uses no other part, so every part may
/// write into it.
class AlertModel : public QObject
{
    Q_OBJECT

public:
    AlertModel() = default;

    /// A message the main window shows in an alert; absent when there is none. Besides the scan's messages it tells
    /// of saves that failed: "Quarnel couldn't save its settings: <reason>." and "Quarnel couldn't save the last
    /// scan: <reason>.", each once until a save of that file succeeds again (after a message already shown, on a
    /// line of its own).
    const std::optional<std::string> &errorMessage() const { return m_errorMessage; }

    void setErrorMessage(std::optional<std::string> message);

signals:
    void errorMessageChanged();

private:
    // What only those named here call, out of the windows' reach.
    friend class LocationsModel;
    friend class ScansModel;
    friend class CleanupModel;

    /// Puts `message` in `errorMessage`, after the message there unless that holds it already.
    void addErrorMessage(std::string message);

    enum class StoredFile {
        settings,
        lastScan,
    };

    /// After a save of `file`: `failure` is the error's description, absent when the save succeeded. The first
    /// failure after a success puts the file's message in `errorMessage`; later ones add nothing until a save of
    /// that file succeeds.
    void noteSave(StoredFile file, std::optional<std::string> failure);

    std::optional<std::string> m_errorMessage;
    /// The last save of that file failed and `errorMessage` told so.
    bool m_settingsSaveFailed = false;
    bool m_lastScanSaveFailed = false;
};

} // namespace quarnel
