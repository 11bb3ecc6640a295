#pragma once

#include <cstddef>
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

/// The cores this process may run on (its CPU affinity, which `taskset` and containers narrow), at least 1.
std::size_t availableCores();

} // namespace quarnel::Environment
