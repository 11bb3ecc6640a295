#pragma once

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <system_error>
#include <thread>
#include <vector>

/// Threads that nobody joins (checks of a location that may never answer, workers left behind when quitting) count
/// themselves here while they run. The end of the process asks: while one may still run, it must end without the
/// static destructors, which such a thread could still reach.
namespace quarnel::DetachedThreads
{

/// Counts the thread that makes it for as long as it lives; make one first thing in the thread's function.
class Running
{
public:
    Running();
    ~Running();
    Running(const Running &) = delete;
    Running &operator=(const Running &) = delete;
};

/// How many `Running` live now.
std::size_t count();

/// Calls `call(i)` for each `i` below `count`, each on a thread of its own, and returns the answers that came within
/// `bound` (or until `stop` was requested, and a moment more), absent for the others. The threads that answered are
/// joined; a call that does not return in time (a look-up on a share whose server went away) is left running: it holds
/// nothing but its copy of `call` and its slot in a state it shares with nobody else. An exception thrown by a call
/// counts as no answer. Where no thread can be had, the call runs on the calling thread.
template <typename T>
std::vector<std::optional<T>> callEachWithin(std::size_t count,
    const std::function<T(std::size_t)> &call,
    std::chrono::milliseconds bound,
    std::stop_token stop = {})
{
    struct Shared {
        std::mutex mutex;
        std::condition_variable_any answered;
        std::vector<std::optional<T>> answers;
        std::vector<bool> done;
        std::size_t returned = 0;
    };

    auto shared = std::make_shared<Shared>();
    shared->answers.resize(count);
    shared->done.resize(count);
    const auto deadline = std::chrono::steady_clock::now() + bound;
    const auto take = [](Shared &state, std::size_t index, std::optional<T> answer) {
        const std::lock_guard lock(state.mutex);
        state.answers[index] = std::move(answer);
        state.done[index] = true;
        ++state.returned;
        state.answered.notify_all();
    };
    const auto callCatching = [](const std::function<T(std::size_t)> &function, std::size_t index) {
        try {
            return std::optional<T>(function(index));
        } catch (...) {
            return std::optional<T>();
        }
    };
    std::vector<std::thread> threads(count);
    for (std::size_t i = 0; i < count; ++i) {
        try {
            threads[i] = std::thread([shared, i, call, take, callCatching] {
                const Running running;
                take(*shared, i, callCatching(call, i));
            });
        } catch (const std::system_error &) {
            take(*shared, i, callCatching(call, i));
        }
    }
    std::unique_lock lock(shared->mutex);
    const auto allAnswered = [&] {
        return shared->returned == count;
    };
    if (!shared->answered.wait_until(lock, stop, deadline, allAnswered) && stop.stop_requested()) {
        // Stopped: the calls that are merely quick still get a moment, so that they are joined rather than left.
        shared->answered.wait_for(lock, std::chrono::milliseconds(200), allAnswered);
    }
    std::vector<std::optional<T>> answers = shared->answers;
    const std::vector<bool> done = shared->done;
    lock.unlock();
    for (std::size_t i = 0; i < count; ++i) {
        if (!threads[i].joinable())
            continue;
        if (done[i])
            threads[i].join(); // it has answered and is returning
        else
            threads[i].detach();
    }
    return answers;
}

} // namespace quarnel::DetachedThreads
