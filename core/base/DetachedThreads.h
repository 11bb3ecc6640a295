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
/// `bound` (or until `stop` was requested), absent for the others. A call that does not return in time (a look-up on
/// a share whose server went away) is left running on its own: it holds nothing but its copy of `call` and its slot
/// in a state it shares with nobody else. An exception thrown by a call counts as no answer. Where no thread can be
/// had, the call runs on the calling thread.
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
        std::size_t returned = 0;
    };

    auto shared = std::make_shared<Shared>();
    shared->answers.resize(count);
    const auto deadline = std::chrono::steady_clock::now() + bound;
    const auto take = [](Shared &state, std::size_t index, std::optional<T> answer) {
        const std::lock_guard lock(state.mutex);
        state.answers[index] = std::move(answer);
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
    for (std::size_t i = 0; i < count; ++i) {
        try {
            std::thread([shared, i, call, take, callCatching] {
                const Running running;
                take(*shared, i, callCatching(call, i));
            }).detach();
        } catch (const std::system_error &) {
            take(*shared, i, callCatching(call, i));
        }
    }
    std::unique_lock lock(shared->mutex);
    shared->answered.wait_until(lock, stop, deadline, [&] {
        return shared->returned == count;
    });
    return shared->answers;
}

} // namespace quarnel::DetachedThreads
