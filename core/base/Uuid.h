#pragma once

#include <string>

namespace quarnel
{

/// A new random (version 4) UUID in upper case, 8-4-4-4-12 ("E621E1F8-C36C-495A-93FC-0C247A3E6E5F").
std::string makeUUIDString();

} // namespace quarnel
