// What the model's parts write into the alert message.
#pragma once

#include <optional>
#include <string>

namespace quarnel
{

/// The alert's side that the parts which report problems are given at construction (`AlertModel` is it); the
/// windows only read the message and dismiss it.
class ModelAlerts
{
public:
    enum class StoredFile {
        settings,
        lastScan,
    };

    /// Replaces the message (absent: none).
    virtual void setErrorMessage(std::optional<std::string> message) = 0;

    /// Puts `message` in the alert, after the message there unless that holds it already.
    virtual void addErrorMessage(std::string message) = 0;

    /// After a save of `file`: `failure` is the error's description, absent when the save succeeded. The first
    /// failure after a success puts the file's message in the alert; later ones add nothing until a save of that
    /// file succeeds.
    virtual void noteSave(StoredFile file, std::optional<std::string> failure) = 0;

protected:
    ~ModelAlerts() = default;
};

} // namespace quarnel
