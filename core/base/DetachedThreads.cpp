#include "core/base/DetachedThreads.h"

#include <atomic>

namespace quarnel::DetachedThreads
{

namespace
{

// Never destroyed, so that a thread still running at the process's end can always count itself out.
std::atomic<std::size_t> &running()
{
    static auto *counter = new std::atomic<std::size_t>(0);
    return *counter;
}

} // namespace

Running::Running()
{
    running().fetch_add(1);
}

Running::~Running()
{
    running().fetch_sub(1);
}

std::size_t count()
{
    return running().load();
}

} // namespace quarnel::DetachedThreads
