#pragma once

#include <atomic>
#include <chrono>
#include <fcntl.h>
#include <random>
#include <stdio.h>
#include <string>
#include <thread>

namespace quarnel::test
{

inline bool swapEntries(const std::string &a, const std::string &b)
{
    return ::renameat2(AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), RENAME_EXCHANGE) == 0;
}

inline void pauseFor(std::chrono::microseconds duration)
{
    // Spinning: a sleep this short would last the timer slack instead.
    const auto end = std::chrono::steady_clock::now() + duration;
    while (std::chrono::steady_clock::now() < end) { }
}

/// Trades two entries again and again while the code under test runs (each exchange atomic, so both names always
/// exist): from `go()` on, in place for a random moment of up to `span`, swapped for up to a quarter of it, until
/// stopped or a fixed number of rounds has passed. Destroying it before `go()` swaps nothing.
class Swapper
{
public:
    Swapper(std::string a, std::string b, int span, unsigned seed)
        : m_thread([this, a = std::move(a), b = std::move(b), span, seed] {
            std::mt19937 random(seed);
            std::uniform_int_distribution<int> inPlace(0, span);
            std::uniform_int_distribution<int> swapped(0, span / 4);
            while (!m_go)
                std::this_thread::yield();
            m_running = true;
            for (int round = 0; round < 1000 && !m_stop; ++round) {
                pauseFor(std::chrono::microseconds(inPlace(random)));
                if (m_stop || !swapEntries(a, b))
                    continue;
                pauseFor(std::chrono::microseconds(swapped(random)));
                swapEntries(a, b);
            }
        })
    {
    }

    /// Returns once the swaps have begun, so that they cover what follows from its start.
    void go()
    {
        m_go = true;
        while (!m_running)
            std::this_thread::yield();
    }

    ~Swapper()
    {
        m_stop = true;
        m_go = true;
        m_thread.join();
    }

    Swapper(const Swapper &) = delete;
    Swapper &operator=(const Swapper &) = delete;

private:
    std::atomic<bool> m_go{false};
    std::atomic<bool> m_running{false};
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

} // namespace quarnel::test
