/*
 * Captures the environment's home and data folders together in one value.
 */
#include "core/base/UserFolders.h"

#include "core/base/Environment.h"

namespace quarnel
{

UserFolders UserFolders::current()
{
    return UserFolders{Environment::homeDirectory(), Environment::dataHome()};
}

} // namespace quarnel
