#pragma once

#include <string>

namespace quarnel::Environment
{

/// The user's home folder: $HOME when it is absolute, else the password database's entry for the real user.
/// Read on every call, so tests (and users) that change HOME are seen. Never ends in "/" unless it is "/".
std::string homeDirectory();

/// The XDG data folder: $XDG_DATA_HOME when it is absolute, else <home>/.local/share.
std::string dataHome();

/// The folder for temporary files: $TMPDIR when it is absolute, else "/tmp".
std::string temporaryDirectory();

} // namespace quarnel::Environment
