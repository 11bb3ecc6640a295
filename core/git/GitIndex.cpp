#include "core/git/GitIndex.h"

#include <algorithm>
#include <cstring>
#include <unordered_set>

namespace quarnel::GitIndex
{

namespace
{

constexpr size_t headerSize = 12;
constexpr size_t statFieldsSize = 40;
constexpr std::uint16_t extendedFlag = 0x4000;
constexpr std::uint16_t nameLengthMask = 0x0FFF;
constexpr size_t hashSizes[] = {20, 32}; // SHA-1, SHA-256
constexpr std::uint64_t varintLimit = (std::uint64_t(1) << 55) - 2;
constexpr size_t modeOffset = 24; // among the stat fields
constexpr std::uint32_t sparseDirectoryMode = 0040000;

std::uint32_t be32(const unsigned char *p)
{
    return (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) | p[3];
}

std::uint16_t be16(const unsigned char *p)
{
    return static_cast<std::uint16_t>((p[0] << 8) | p[1]);
}

// The requested paths, found by hashing an entry's whole path and each prefix that ends before a "/". An entry
// lies at or below p exactly when one of those equals p, so each entry costs one lookup per component instead of
// one comparison per requested path. Prefix lengths that no requested path has are not hashed at all.
class Counter
{
public:
    explicit Counter(const std::vector<std::string> &paths)
    {
        size_t longest = 0;
        for (const auto &path : paths)
            longest = std::max(longest, path.size());
        m_lengths.assign(longest + 1, false);
        for (const auto &path : paths) {
            if (m_slots.emplace(path, m_slots.size()).second)
                m_lengths[path.size()] = true;
        }
        m_counts.assign(m_slots.size(), 0);
        m_unknown.assign(m_slots.size(), false);
    }

    void reset()
    {
        m_counts.assign(m_counts.size(), 0);
        m_unknown.assign(m_counts.size(), false);
        m_collapsed.clear();
    }

    void count(std::string_view entry)
    {
        forEachRequestedAtOrAbove(entry, [&](size_t slot) {
            ++m_counts[slot];
        });
    }

    // A collapsed folder of a sparse index ("dir/" standing for every file committed below "dir"): the requested
    // paths at or above it hold an unknown number of files, and so do those below it (checked in `result`).
    void collapsed(std::string_view folderEntry)
    {
        const std::string_view folder = folderEntry.substr(0, folderEntry.size() - 1);
        forEachRequestedAtOrAbove(folder, [&](size_t slot) {
            m_unknown[slot] = true;
        });
        m_collapsed.emplace(folder);
    }

    TrackedFileCounts result() const
    {
        TrackedFileCounts counts;
        counts.reserve(m_slots.size());
        for (const auto &[path, slot] : m_slots) {
            if (m_unknown[slot] || insideCollapsed(path))
                counts.emplace(std::string(path), std::nullopt);
            else
                counts.emplace(std::string(path), m_counts[slot]);
        }
        return counts;
    }

private:
    // Calls `found` with the slot of each requested path that equals `path` or a prefix of it ending before a "/".
    template <typename Found>
    void forEachRequestedAtOrAbove(std::string_view path, Found &&found) const
    {
        const size_t reach = std::min(path.size(), m_lengths.size());
        for (const char *p = path.data(), *end = path.data() + reach;
             (p = static_cast<const char *>(std::memchr(p, '/', static_cast<size_t>(end - p)))) != nullptr;
             ++p) {
            const auto length = static_cast<size_t>(p - path.data());
            if (m_lengths[length])
                lookUp(path.substr(0, length), found);
        }
        if (path.size() < m_lengths.size() && m_lengths[path.size()])
            lookUp(path, found);
    }

    template <typename Found>
    void lookUp(std::string_view path, Found &found) const
    {
        if (const auto slot = m_slots.find(path); slot != m_slots.end())
            found(slot->second);
    }

    // True when a collapsed folder is a proper prefix of `path` ending before a "/".
    bool insideCollapsed(std::string_view path) const
    {
        if (m_collapsed.empty())
            return false;
        for (size_t slash = path.find('/'); slash != std::string_view::npos; slash = path.find('/', slash + 1)) {
            if (m_collapsed.contains(std::string(path.substr(0, slash))))
                return true;
        }
        return false;
    }

    std::unordered_map<std::string_view, size_t> m_slots;
    std::vector<bool> m_lengths;
    std::vector<std::int64_t> m_counts;
    std::vector<bool> m_unknown;
    std::unordered_set<std::string> m_collapsed;
};

struct Index {
    const unsigned char *data;
    size_t size;
    std::uint32_t version;
    std::uint32_t entryCount;
};

// The first entry's name length, read as if the object names were `hashSize` bytes, must agree with its path.
bool probe(const Index &index, size_t hashSize)
{
    const size_t flagsAt = headerSize + statFieldsSize + hashSize;
    if (flagsAt + 2 > index.size)
        return false;
    const std::uint16_t flags = be16(index.data + flagsAt);
    size_t pathStart = flagsAt + 2;
    if (index.version >= 3 && (flags & extendedFlag) != 0)
        pathStart += 2;
    if (index.version == 4) {
        if (pathStart >= index.size || index.data[pathStart] != 0)
            return false;
        ++pathStart;
    }
    if (pathStart >= index.size)
        return false;
    const void *nul = std::memchr(index.data + pathStart, 0, index.size - pathStart);
    if (nul == nullptr)
        return false;
    const auto length = static_cast<size_t>(static_cast<const unsigned char *>(nul) - (index.data + pathStart));
    const size_t nameLength = flags & nameLengthMask;
    return nameLength == length || (nameLength == nameLengthMask && length >= nameLengthMask);
}

enum class Walk {
    complete,
    splitIndex,
    malformed,
};

Walk walk(const Index &index, size_t hashSize, Counter &counter)
{
    const unsigned char *data = index.data;
    const size_t size = index.size;
    size_t position = headerSize;
    std::string path; // version 4: each entry's path is built from the one before
    for (std::uint32_t entry = 0; entry < index.entryCount; ++entry) {
        const size_t start = position;
        const size_t flagsAt = start + statFieldsSize + hashSize;
        if (flagsAt > size || size - flagsAt < 2)
            return Walk::malformed;
        const std::uint16_t flags = be16(data + flagsAt);
        size_t pathStart = flagsAt + 2;
        if (index.version >= 3 && (flags & extendedFlag) != 0) {
            if (size - pathStart < 2)
                return Walk::malformed;
            pathStart += 2;
        }
        if (index.version == 4) {
            size_t at = pathStart;
            if (at >= size)
                return Walk::malformed;
            std::uint64_t strip = data[at] & 0x7F;
            while ((data[at] & 0x80) != 0) {
                if (strip > varintLimit || ++at >= size)
                    return Walk::malformed;
                strip = ((strip << 7) | (data[at] & 0x7F)) + 128;
            }
            pathStart = at + 1;
            if (strip > path.size())
                return Walk::malformed;
            path.resize(path.size() - static_cast<size_t>(strip));
        }
        if (pathStart >= size)
            return Walk::malformed;
        const auto *nul = static_cast<const unsigned char *>(std::memchr(data + pathStart, 0, size - pathStart));
        if (nul == nullptr)
            return Walk::malformed;
        const auto nulAt = static_cast<size_t>(nul - data);
        const std::string_view suffix(reinterpret_cast<const char *>(data + pathStart), nulAt - pathStart);
        std::string_view entryPath = suffix;
        if (index.version == 4) {
            path.append(suffix);
            entryPath = path;
            position = nulAt + 1;
        } else {
            // 1 to 8 NULs pad the entry to a multiple of 8 bytes.
            position = start + ((nulAt - start + 8) & ~size_t(7));
        }
        counter.count(entryPath);
        if (be32(data + start + modeOffset) == sparseDirectoryMode && entryPath.ends_with('/'))
            counter.collapsed(entryPath);
    }

    if (size < hashSize)
        return Walk::malformed;
    const size_t checksumAt = size - hashSize;
    bool split = false;
    while (position <= checksumAt && checksumAt - position >= 8) {
        if (std::memcmp(data + position, "link", 4) == 0)
            split = true;
        position += 8 + size_t(be32(data + position + 4));
    }
    // Only the right hash size lands exactly on the checksum; a wrong guess that happened to pass the probe
    // practically never does.
    if (position != checksumAt)
        return Walk::malformed;
    return split ? Walk::splitIndex : Walk::complete;
}

} // namespace

std::optional<TrackedFileCounts> trackedFileCounts(std::string_view bytes, const std::vector<std::string> &paths)
{
    if (paths.empty())
        return TrackedFileCounts{};
    const auto *data = reinterpret_cast<const unsigned char *>(bytes.data());
    if (bytes.size() < headerSize || std::memcmp(data, "DIRC", 4) != 0)
        return std::nullopt;
    const Index index{data, bytes.size(), be32(data + 4), be32(data + 8)};
    if (index.version < 2 || index.version > 4)
        return std::nullopt;

    Counter counter(paths);
    for (size_t hashSize : hashSizes) {
        if (index.entryCount > 0 && !probe(index, hashSize))
            continue;
        counter.reset();
        switch (walk(index, hashSize, counter)) {
        case Walk::complete:
            return counter.result();
        case Walk::splitIndex:
            return std::nullopt;
        case Walk::malformed:
            break;
        }
    }
    return std::nullopt;
}

} // namespace quarnel::GitIndex
