#pragma once

#include <string>

namespace quarnel::test
{

/// What the user reads when an item cannot be moved to the Trash, as the tests of the mover and the executor
/// expect it word for word.
inline const std::string lockedText =
    "Locked by its immutable attribute. Unlock it with sudo chattr -i, then try again.";
inline const std::string ownerText =
    "Owned by another user, often because it was created with sudo or by a container. Change its owner, then try "
    "again.";

} // namespace quarnel::test
