#pragma once

// What the window benchmarks share to time single actions and to profile only those.

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <sstream>
#include <string>

#if __has_include(<valgrind/callgrind.h>)
#include <valgrind/callgrind.h>
#define QUARNEL_BENCH_CALLGRIND 1
#else
#define QUARNEL_BENCH_CALLGRIND 0
#endif

namespace quarnel::bench
{

/// The actions to time; empty: all of them.
inline std::set<std::string> onlyActions;

inline bool wanted(const std::string &action)
{
    return onlyActions.empty() || onlyActions.contains(action);
}

/// Takes the comma-separated names of `--only A,B`.
inline void onlyTime(const char *list)
{
    std::istringstream names(list);
    for (std::string action; std::getline(names, action, ',');)
        onlyActions.insert(action);
}

/// With PERF_CTL_FIFO naming the control fifo of `perf record --control fifo:PATH -D -1`, the profile is enabled only
/// while a timed action runs. Under `valgrind --tool=callgrind --collect-atstart=no` the same: the instructions of
/// each timed action are collected and dumped under its name.
inline void perfControl(const char *command, const char *action = "")
{
    static FILE *fifo = [] {
        const char *path = std::getenv("PERF_CTL_FIFO");
        return path && *path ? std::fopen(path, "w") : nullptr;
    }();
    if (fifo) {
        std::fputs(command, fifo);
        std::fflush(fifo);
    }
#if QUARNEL_BENCH_CALLGRIND
    if (RUNNING_ON_VALGRIND) {
        CALLGRIND_TOGGLE_COLLECT;
        if (std::strcmp(command, "disable\n") == 0)
            CALLGRIND_DUMP_STATS_AT(action);
    }
#else
    (void)action;
#endif
}

} // namespace quarnel::bench
