/*
 * Finds per-user folders and the usable core count from the process's surroundings, with a
 * fallback for each, so callers get a value rather than an error. A variable counts only when its
 * value starts with "/"; unset, empty and relative values all take the fallback. Without a usable
 * XDG_DATA_HOME, the data folder follows the home folder.
 */
#include "core/base/Environment.h"

#include "core/base/PathUtil.h"

#include <algorithm>
#include <cstdlib>
#include <pwd.h>
#include <sched.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace quarnel::Environment
{

namespace
{

std::string absoluteVariable(const char *name)
{
    const char *value = std::getenv(name);
    if (value == nullptr || value[0] != '/')
        return {};
    return value;
}

std::string passwordDatabaseHome()
{
    long suggested = sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(suggested > 0 ? static_cast<size_t>(suggested) : 16384);
    passwd entry{};
    passwd *result = nullptr;
    // Doubles while the entry does not fit: from 16384, six steps reach 1048576, where the loop
    // stops and a still null result gives "/".
    while (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &result) == ERANGE && buffer.size() < (1u << 20))
        buffer.resize(buffer.size() * 2);
    if (result == nullptr || result->pw_dir == nullptr || result->pw_dir[0] != '/')
        return "/";
    return result->pw_dir;
}

} // namespace

std::string homeDirectory()
{
    std::string home = absoluteVariable("HOME");
    if (home.empty())
        home = passwordDatabaseHome();
    return std::string(PathUtil::withoutTrailingSlashes(home));
}

std::string dataHome()
{
    std::string data = absoluteVariable("XDG_DATA_HOME");
    if (!data.empty())
        return std::string(PathUtil::withoutTrailingSlashes(data));
    std::string home = homeDirectory();
    // Appending to "/" would give "//.local/share".
    return home == "/" ? "/.local/share" : home + "/.local/share";
}

std::string temporaryDirectory()
{
    std::string tmp = absoluteVariable("TMPDIR");
    return tmp.empty() ? "/tmp" : std::string(PathUtil::withoutTrailingSlashes(tmp));
}

std::size_t availableCores()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    // The call can fail where the kernel's CPU mask is larger than cpu_set_t; hardware_concurrency
    // may then answer 0, hence the floor of 1.
    if (::sched_getaffinity(0, sizeof(set), &set) != 0)
        return std::max(1u, std::thread::hardware_concurrency());
    return static_cast<std::size_t>(std::max(1, CPU_COUNT(&set)));
}

} // namespace quarnel::Environment
