/*
 * Sorts a pattern once, at construction, into exact, suffix or glob, so that matching runs the
 * wildcard loop only when a plain comparison cannot decide.
 */
#include "core/base/NamePattern.h"

namespace quarnel
{

NamePattern::NamePattern(std::string pattern)
    : m_pattern(std::move(pattern))
{
    // An empty pattern has no wildcard and is taken here, so front() below never sees an empty
    // string.
    if (!isGlob(m_pattern)) {
        m_form = Form::exact;
        m_literal = m_pattern;
    } else if (m_pattern.front() == '*' && !isGlob(std::string_view(m_pattern).substr(1))) {
        // "*.log" keeps ".log"; a lone "*" keeps an empty literal, which every name ends with.
        m_form = Form::suffix;
        m_literal = m_pattern.substr(1);
    } else {
        m_form = Form::glob;
    }
}

bool NamePattern::matches(std::string_view name) const
{
    switch (m_form) {
    case Form::exact:
        return name == m_literal;
    case Form::suffix:
        return name.ends_with(m_literal);
    case Form::glob:
        return globMatches(m_pattern, name);
    }
    return false;
}

bool NamePattern::isGlob(std::string_view pattern)
{
    return pattern.find_first_of("*?") != std::string_view::npos;
}

bool NamePattern::globMatches(std::string_view pattern, std::string_view name)
{
    // Greedy matching that backtracks only to the last "*": enough for "*" and "?", and never exponential.
    size_t p = 0, n = 0;
    size_t starPattern = std::string_view::npos, starName = 0;
    while (n < name.size()) {
        // Tested before the byte comparison, or a "*" in the name would use it up as a literal.
        if (p < pattern.size() && pattern[p] == '*') {
            starPattern = p++;
            starName = n;
        } else if (p < pattern.size() && (pattern[p] == '?' || pattern[p] == name[n])) {
            ++p;
            ++n;
        } else if (starPattern != std::string_view::npos) {
            // The last "*" takes one more byte and the rest is retried: "*ab" on "aab" fails at
            // the second "a", restarts with n = 1 and matches.
            p = starPattern + 1;
            n = ++starName;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*')
        ++p;
    return p == pattern.size();
}

} // namespace quarnel
