#pragma once

#include <string>

namespace quarnel
{

/// The user's folders that an operation works against, read once where it starts (on the GUI thread, or where a
/// scan is configured) and handed to the code that runs on worker threads, which never reads the environment.
struct UserFolders {
    /// The home folder (`Environment::homeDirectory()`).
    std::string home;
    /// The XDG data folder (`Environment::dataHome()`): the Trash and the application's files live below it.
    std::string dataHome;

    bool operator==(const UserFolders &) const = default;

    /// The folders as the environment names them now. Reads environment variables: call it on the thread that
    /// starts the operation, before any worker of it runs.
    static UserFolders current();
};

} // namespace quarnel
