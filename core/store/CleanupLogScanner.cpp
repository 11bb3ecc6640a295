/*
 * Reads a log line in one forward pass without building a JSON tree. scan drives a Scanner, which
 * holds a view of the line and a position that only moves forward; its reading methods consume
 * what they match and report success as a bool. A failure may leave the position in the middle of
 * a token, so scan gives up on the line as soon as a key or value fails. The key found decides how
 * the value after it is read, and a bit mask of the keys met catches repeats and missing members.
 */
#include "core/store/CleanupLogScanner.h"

#include "core/base/Utf8.h"

#include <cstdint>
#include <limits>

namespace quarnel::CleanupLogScanner
{

namespace
{

// The order has to match the names array in keyNamed, because an index there is cast to a Key. The
// values also serve as bit numbers in scan, and unknownKey, being last, doubles as the number of
// known keys.
enum Key : unsigned {
    actionKey,
    bytesKey,
    cleanupIDKey,
    dateKey,
    fileIDKey,
    markerDirKey,
    originalPathKey,
    projectPathKey,
    ruleIDKey,
    trashPathKey,
    unknownKey,
};

Key keyNamed(std::string_view name)
{
    static constexpr std::string_view names[] = {"action",
        "bytes",
        "cleanupID",
        "date",
        "fileID",
        "markerDir",
        "originalPath",
        "projectPath",
        "ruleID",
        "trashPath"};
    for (unsigned key = 0; key < unknownKey; ++key) {
        if (names[key] == name)
            return static_cast<Key>(key);
    }
    return unknownKey;
}

class Scanner
{
public:
    explicit Scanner(std::string_view text)
        : m_text(text)
    {
    }

    bool atEnd() const { return m_at == m_text.size(); }

    // Moves on only on a match, so a caller can test for a comma and then for a closing brace at
    // the same place.
    bool take(char c)
    {
        if (m_at < m_text.size() && m_text[m_at] == c) {
            ++m_at;
            return true;
        }
        return false;
    }

    // A key without escapes.
    bool key(std::string_view &name)
    {
        if (!take('"'))
            return false;
        // The first quote ends the key, even one that follows a backslash; the backslash is then
        // still inside the name and the key is refused below.
        const size_t end = m_text.find('"', m_at);
        if (end == std::string_view::npos)
            return false;
        name = m_text.substr(m_at, end - m_at);
        if (name.find('\\') != std::string_view::npos)
            return false;
        m_at = end + 1;
        return take(':');
    }

    // A string with the escapes a compact writer uses; the bytes must be valid UTF-8.
    bool string(std::string &value)
    {
        if (!take('"'))
            return false;
        value.clear();
        for (;;) {
            const size_t runStart = m_at;
            while (m_at < m_text.size()) {
                const auto c = static_cast<unsigned char>(m_text[m_at]);
                if (c == '"' || c == '\\' || c < 0x20)
                    break;
                ++m_at;
            }
            value.append(m_text.data() + runStart, m_at - runStart);
            // At least two bytes must remain, the quote or backslash and one after it. That keeps
            // both reads below inside the text and costs no valid line, since a string is at the
            // least followed by the closing brace.
            if (m_at + 1 >= m_text.size())
                return false;
            const char c = m_text[m_at++];
            if (c == '"')
                return isValidUTF8(value);
            if (c != '\\')
                return false; // a raw control character
            switch (m_text[m_at++]) {
            case '/':
                value += '/';
                break;
            case '"':
                value += '"';
                break;
            case '\\':
                value += '\\';
                break;
            case 'b':
                value += '\b';
                break;
            case 'f':
                value += '\f';
                break;
            case 'n':
                value += '\n';
                break;
            case 'r':
                value += '\r';
                break;
            case 't':
                value += '\t';
                break;
            case 'u': {
                // Only the control characters that a writer must escape; anything else takes the long way.
                unsigned code = 0;
                for (int digit = 0; digit < 4; ++digit) {
                    if (m_at >= m_text.size())
                        return false;
                    const char h = m_text[m_at++];
                    if (h >= '0' && h <= '9')
                        code = code * 16 + static_cast<unsigned>(h - '0');
                    else if (h >= 'a' && h <= 'f')
                        code = code * 16 + static_cast<unsigned>(h - 'a' + 10);
                    else if (h >= 'A' && h <= 'F')
                        code = code * 16 + static_cast<unsigned>(h - 'A' + 10);
                    else
                        return false;
                }
                if (code >= 0x80)
                    return false;
                value += static_cast<char>(code);
                break;
            }
            default:
                return false;
            }
        }
    }

    // A plain JSON integer: an optional "-", no leading zero, no fraction or exponent.
    bool integer(bool &negative, std::uint64_t &magnitude)
    {
        negative = take('-');
        const size_t start = m_at;
        magnitude = 0;
        while (m_at < m_text.size() && m_text[m_at] >= '0' && m_text[m_at] <= '9') {
            const auto digit = static_cast<std::uint64_t>(m_text[m_at] - '0');
            // Tests before multiplying, as the product could wrap. With 1844674407370955161 read
            // so far, a next digit 5 gives the largest 64-bit value and passes, and a 6 is
            // refused.
            if (magnitude > (std::numeric_limits<std::uint64_t>::max() - digit) / 10)
                return false;
            magnitude = magnitude * 10 + digit;
            ++m_at;
        }
        const size_t digits = m_at - start;
        if (digits == 0 || (digits > 1 && m_text[start] == '0'))
            return false;
        // A number must be followed by something in the line. Refusing ".", "e" and "E" keeps 1.5
        // from being read as 1; any other wrong character fails at the caller's next take.
        return m_at < m_text.size() && m_text[m_at] != '.' && m_text[m_at] != 'e' && m_text[m_at] != 'E';
    }

    bool int64(std::int64_t &value)
    {
        bool negative = false;
        std::uint64_t magnitude = 0;
        if (!integer(negative, magnitude))
            return false;
        constexpr auto largest = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
        if (!negative) {
            if (magnitude > largest)
                return false;
            value = static_cast<std::int64_t>(magnitude);
        } else {
            // The negative range reaches one further than the positive one. A magnitude of
            // 9223372036854775808 has no positive int64 to negate, so the minimum is set directly.
            if (magnitude > largest + 1)
                return false;
            value = magnitude == largest + 1 ? std::numeric_limits<std::int64_t>::min()
                                             : -static_cast<std::int64_t>(magnitude);
        }
        return true;
    }

    bool uint64(std::uint64_t &value)
    {
        bool negative = false;
        // A minus sign is refused even before 0, so -0 goes to the general decoder.
        return integer(negative, value) && !negative;
    }

    // {"device":…,"inode":…} in either order, nothing else.
    bool fileID(FileID &id)
    {
        if (!take('{'))
            return false;
        bool haveDevice = false, haveInode = false;
        do {
            std::string_view name;
            if (!key(name))
                return false;
            // A repeated name fails its have-flag test and ends in the refusing branch.
            if (name == "device" && !haveDevice) {
                if (!int64(id.device))
                    return false;
                haveDevice = true;
            } else if (name == "inode" && !haveInode) {
                if (!uint64(id.inode))
                    return false;
                haveInode = true;
            } else {
                return false;
            }
        } while (take(','));
        return haveDevice && haveInode && take('}');
    }

private:
    std::string_view m_text;
    size_t m_at = 0;
};

} // namespace

std::optional<CleanupLogEntry> scan(std::string_view line)
{
    Scanner scanner(line);
    if (!scanner.take('{'))
        return std::nullopt;
    CleanupLogEntry entry;
    unsigned seen = 0;
    // One buffer for all string values, so its memory can be reused from key to key; the members
    // below copy it.
    std::string text;
    do {
        std::string_view name;
        if (!scanner.key(name))
            return std::nullopt;
        const Key key = keyNamed(name);
        if (key == unknownKey || (seen & (1u << key)) != 0)
            return std::nullopt;
        seen |= 1u << key;
        bool ok = false;
        switch (key) {
        case bytesKey:
            ok = scanner.int64(entry.bytes);
            break;
        case fileIDKey: {
            FileID id;
            ok = scanner.fileID(id);
            entry.fileID = id;
            break;
        }
        default:
            ok = scanner.string(text);
            break;
        }
        if (!ok)
            return std::nullopt;
        // The second switch files the text by key. bytes and fileID were stored above and fall to
        // the default.
        switch (key) {
        case actionKey: {
            const auto action = cleanupLogEntryActionFromRaw(text);
            if (!action)
                return std::nullopt;
            entry.action = *action;
            break;
        }
        case cleanupIDKey:
            entry.cleanupID = text;
            break;
        case dateKey: {
            const auto date = parseISO8601(text);
            if (!date)
                return std::nullopt;
            entry.date = *date;
            break;
        }
        case markerDirKey:
            entry.markerDir = text;
            break;
        case originalPathKey:
            entry.originalPath = text;
            break;
        case projectPathKey:
            entry.projectPath = text;
            break;
        case ruleIDKey:
            entry.ruleID = text;
            break;
        case trashPathKey:
            entry.trashPath = text;
            break;
        default:
            break;
        }
    } while (scanner.take(','));
    // atEnd refuses text after the object, a trailing space included.
    if (!scanner.take('}') || !scanner.atEnd())
        return std::nullopt;
    // Bits 1, 3, 6 and 8, or 330 as a number. action is not required and then stays trashed, as in
    // the general reader.
    constexpr unsigned required = (1u << dateKey) | (1u << originalPathKey) | (1u << bytesKey) | (1u << ruleIDKey);
    if ((seen & required) != required || entry.bytes < 0 || entry.bytes > maximumLoggedBytes)
        return std::nullopt;
    return entry;
}

} // namespace quarnel::CleanupLogScanner
