#pragma once

#include <string>
#include <string_view>

namespace quarnel
{

/// A file-name pattern. One that holds "*" or "?" is a glob: "*" matches any run of bytes and "?" any one byte,
/// both including a leading "." and "/"; every other byte, "[" and "\" included, stands for itself. Any other
/// pattern must equal the name exactly. Names compare as bytes and the result never depends on the locale.
class NamePattern
{
public:
    enum class Form {
        exact, // the name equals `literal`
        suffix, // "*" followed by `literal`, which has no wildcard: the name ends with it
        glob, // anything else with a wildcard
    };

    explicit NamePattern(std::string pattern);

    bool matches(std::string_view name) const;

    Form form() const { return m_form; }

    const std::string &pattern() const { return m_pattern; }

    /// The exact name for `exact`, the required ending for `suffix`, empty for `glob`.
    const std::string &literal() const { return m_literal; }

    static bool isGlob(std::string_view pattern);

    /// Glob matching of `name` against `pattern`, in time proportional to their product at worst.
    static bool globMatches(std::string_view pattern, std::string_view name);

private:
    std::string m_pattern;
    std::string m_literal;
    Form m_form;
};

} // namespace quarnel
