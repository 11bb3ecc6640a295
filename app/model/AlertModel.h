// The model's part for the alert message every other part writes into.
#pragma once

#include "app/model/ModelAlerts.h"

#include <QObject>

#include <optional>
#include <string>

namespace quarnel
{

/// The model's part that holds the alert message the main window shows. It uses no other part; the parts that report
/// into it are given it as `ModelAlerts`.
class AlertModel : public QObject, public ModelAlerts
{
    Q_OBJECT

public:
    AlertModel() = default;

    /// A message the main window shows in an alert; absent when there is none. Besides the scan's messages it tells
    /// of saves that failed: "Quarnel couldn't save its settings: <reason>." and "Quarnel couldn't save the last
    /// scan: <reason>.", each once until a save of that file succeeds again (after a message already shown, on a
    /// line of its own).
    const std::optional<std::string> &errorMessage() const { return m_errorMessage; }

    void setErrorMessage(std::optional<std::string> message) override;

    void addErrorMessage(std::string message) override;

signals:
    void errorMessageChanged();

private:
    // Reported by the parts that save, through `ModelAlerts`.
    void noteSave(StoredFile file, std::optional<std::string> failure) override;

    std::optional<std::string> m_errorMessage;
    /// The last save of that file failed and `errorMessage` told so.
    bool m_settingsSaveFailed = false;
    bool m_lastScanSaveFailed = false;
};

} // namespace quarnel
