#include "core/store/LastScanSplitter.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string>

namespace quarnel::LastScanSplitter
{

namespace
{

struct Malformed {
};

[[noreturn]] void malformed()
{
    throw Malformed{};
}

using ByteSet = std::array<bool, 256>;

constexpr ByteSet byteSet(std::string_view bytes)
{
    ByteSet set{};
    for (const char c : bytes)
        set[static_cast<unsigned char>(c)] = true;
    return set;
}

// What ends a run of bytes that need no look: inside a string, inside a container, and after a number or literal.
constexpr ByteSet stringStops = byteSet("\"\\");
constexpr ByteSet containerStops = byteSet("\"[]{}");
constexpr ByteSet scalarStops = byteSet(" \t\n\r,:[]{}\"");

bool isWhiteSpace(int c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

class Splitter
{
public:
    // Without pieces (`counting`), only the elements of each "projects" array are counted.
    Splitter(const Read &read, Sink &sink, const Sizes &sizes, bool counting)
        : m_read(read)
        , m_sink(sink)
        , m_sizes(sizes)
        , m_counting(counting)
        , m_block(std::max<std::size_t>(sizes.block, 1))
    {
    }

    void run()
    {
        if (peek() == 0xEF) {
            advance();
            expect(0xBB);
            expect(0xBF);
        }
        whiteSpace();
        expect('{');
        items('}', [this] {
            member();
        });
        flushMembers();
        whiteSpace();
        if (peek() != -1)
            malformed();
    }

    std::vector<std::size_t> counts;

private:
    // The byte at the cursor, -1 at the end of the text.
    int peek()
    {
        if (m_pos == m_end && !refill())
            return -1;
        return static_cast<unsigned char>(m_block[m_pos]);
    }

    void advance() { ++m_pos; }

    void expect(int c)
    {
        if (peek() != c)
            malformed();
        advance();
    }

    bool refill()
    {
        if (m_atEnd)
            return false;
        if (m_capture != nullptr)
            m_capture->append(m_block.data() + m_captureFrom, m_end - m_captureFrom);
        m_pos = m_end = m_captureFrom = 0;
        const std::ptrdiff_t got = m_read(m_block.data(), m_block.size());
        if (got < 0)
            malformed();
        if (got == 0) {
            m_atEnd = true;
            return false;
        }
        m_end = static_cast<std::size_t>(got);
        // A NUL ends the text for some readers and not for others: no text that holds one is read.
        if (std::memchr(m_block.data(), '\0', m_end) != nullptr)
            malformed();
        return true;
    }

    // The first byte at or after the cursor in this block that is in `stops`, or the block's end.
    std::size_t find(const ByteSet &stops) const
    {
        std::size_t i = m_pos;
        while (i < m_end && !stops[static_cast<unsigned char>(m_block[i])])
            ++i;
        return i;
    }

    // From the cursor on, every byte goes to `piece` as well, across blocks.
    void startCapture(std::string &piece)
    {
        m_capture = &piece;
        m_captureFrom = m_pos;
    }

    void keepCaptured()
    {
        if (m_capture != nullptr) {
            m_capture->append(m_block.data() + m_captureFrom, m_pos - m_captureFrom);
            m_captureFrom = m_pos;
        }
    }

    void endCapture()
    {
        keepCaptured();
        m_capture = nullptr;
    }

    void whiteSpace()
    {
        while (isWhiteSpace(peek()))
            advance();
    }

    // From the opening quote to past the closing one.
    void string()
    {
        advance();
        for (;;) {
            if (m_pos == m_end && !refill())
                malformed();
            m_pos = find(stringStops);
            if (m_pos == m_end)
                continue;
            const char c = m_block[m_pos];
            advance();
            if (c == '"')
                return;
            // The byte after a backslash cannot end the string, wherever it lies.
            if (m_pos == m_end && !refill())
                malformed();
            advance();
        }
    }

    // From the opening bracket to past the one that closes it. Brackets of either kind count alike: the parser of
    // the piece refuses those that do not match.
    void container()
    {
        std::size_t depth = 0;
        for (;;) {
            if (m_pos == m_end && !refill())
                malformed();
            m_pos = find(containerStops);
            if (m_pos == m_end)
                continue;
            switch (m_block[m_pos]) {
            case '"':
                string();
                break;
            case '[':
            case '{':
                ++depth;
                advance();
                break;
            default:
                advance();
                if (--depth == 0)
                    return;
                break;
            }
        }
    }

    // A number or literal: up to the next white space or punctuation, or the end of the text.
    void scalar()
    {
        for (;;) {
            if (m_pos == m_end && !refill())
                return;
            m_pos = find(scalarStops);
            if (m_pos < m_end)
                return;
        }
    }

    // The items of an object or an array, from past its opening bracket to past its closing one.
    template <typename Item>
    void items(char close, Item &&item)
    {
        whiteSpace();
        if (peek() == close) {
            advance();
            return;
        }
        for (;;) {
            item();
            whiteSpace();
            const int c = peek();
            if (c == close) {
                advance();
                return;
            }
            if (c != ',')
                malformed();
            advance();
            whiteSpace();
        }
    }

    void value()
    {
        const int c = peek();
        if (c == '"')
            string();
        else if (c == '{' || c == '[')
            container();
        else if (c < 0 || scalarStops[static_cast<std::size_t>(c)])
            malformed();
        else
            scalar();
    }

    void member()
    {
        if (peek() != '"')
            malformed();
        // The key is kept wherever it lies, so that it can be compared once it ends.
        if (m_capture == nullptr) {
            if (m_members.empty())
                m_members = "{";
            startCapture(m_members);
        }
        keepCaptured();
        const std::size_t keyStart = m_members.size();
        string();
        keepCaptured();
        const std::string_view key = std::string_view(m_members).substr(keyStart);
        const bool isProjects =
            key == R"("projects")" || (key.find('\\') != std::string_view::npos && m_sink.isProjects(key));
        if (isProjects || m_counting) {
            endCapture();
            m_members.resize(keyStart);
        }
        whiteSpace();
        expect(':');
        whiteSpace();
        if (isProjects) {
            // The members before it are decoded before it, in the file's order.
            flushMembers();
            projects();
            return;
        }
        value();
        if (m_counting)
            return;
        keepCaptured();
        m_membersEnd = m_members.size();
        if (m_membersEnd >= m_sizes.piece)
            flushMembers();
    }

    void projects()
    {
        expect('[');
        if (!m_counting)
            m_sink.projectsBegin();
        std::size_t count = 0;
        items(']', [&] {
            if (!m_counting && m_capture == nullptr) {
                m_elements = "[";
                startCapture(m_elements);
            }
            value();
            ++count;
            if (!m_counting) {
                keepCaptured();
                m_elementsEnd = m_elements.size();
                if (m_elementsEnd >= m_sizes.piece)
                    flushProjects();
            }
        });
        flushProjects();
        if (m_counting)
            counts.push_back(count);
    }

    // The members kept so far, up to the end of the last whole one, as an object.
    void flushMembers() { flush(m_members, m_membersEnd, '}', &Sink::members); }

    // The projects kept so far, up to the end of the last whole one, as an array.
    void flushProjects() { flush(m_elements, m_elementsEnd, ']', &Sink::projects); }

    // Hands `piece` on up to `end`, the end of its last whole value, closed by `close`; nothing when it holds none.
    void flush(std::string &piece, std::size_t &end, char close, void (Sink::*to)(std::string_view))
    {
        endCapture();
        if (end == 0) {
            piece.clear();
            return;
        }
        piece.resize(end);
        piece += close;
        end = 0;
        const std::size_t size = piece.size();
        piece.append(m_sizes.padding, ' ');
        (m_sink.*to)(std::string_view(piece.data(), size));
        piece.clear();
        // The room a single large member or element took is not kept for the rest of the read.
        if (piece.capacity() > 2 * (m_sizes.piece + m_sizes.padding))
            std::string().swap(piece);
    }

    const Read &m_read;
    Sink &m_sink;
    const Sizes m_sizes;
    const bool m_counting;
    std::vector<char> m_block;
    std::size_t m_pos = 0;
    std::size_t m_end = 0;
    bool m_atEnd = false;
    std::string *m_capture = nullptr;
    std::size_t m_captureFrom = 0;
    // The pieces being gathered, each with its opening bracket, and their length up to the last whole value (0 while
    // they hold none).
    std::string m_members;
    std::size_t m_membersEnd = 0;
    std::string m_elements;
    std::size_t m_elementsEnd = 0;
};

} // namespace

bool split(const Read &read, Sink &sink, const Sizes &sizes)
{
    try {
        Splitter(read, sink, sizes, false).run();
        return true;
    } catch (const Malformed &) {
        return false;
    }
}

std::optional<std::vector<std::size_t>> countProjects(const Read &read, Sink &sink, std::size_t blockBytes)
{
    try {
        Splitter splitter(read, sink, Sizes{blockBytes, 0, 0}, true);
        splitter.run();
        return std::move(splitter.counts);
    } catch (const Malformed &) {
        return std::nullopt;
    }
}

} // namespace quarnel::LastScanSplitter
