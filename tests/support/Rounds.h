#pragma once

#include <chrono>

namespace quarnel::test
{

/// How many rounds a repeated-trial test makes: `wanted`, or fewer once `budget` has passed, never fewer than a
/// quarter of them. On a machine running every build's tests at once a round that takes milliseconds alone can take
/// a second, and a quarter of the rounds still tries what all of them do, only less often.
class Rounds
{
public:
    explicit Rounds(unsigned wanted, std::chrono::seconds budget = std::chrono::seconds(45))
        : m_wanted(wanted)
        , m_deadline(std::chrono::steady_clock::now() + budget)
    {
    }

    bool another() const
    {
        return m_made < m_wanted && (m_made < (m_wanted + 3) / 4 || std::chrono::steady_clock::now() < m_deadline);
    }

    /// The round about to be made, counted from 0.
    unsigned next() { return m_made++; }

    unsigned made() const { return m_made; }

private:
    unsigned m_wanted;
    std::chrono::steady_clock::time_point m_deadline;
    unsigned m_made = 0;
};

} // namespace quarnel::test
