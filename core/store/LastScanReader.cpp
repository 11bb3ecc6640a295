#include "core/store/LastScanReader.h"

#include "core/store/LastScanDecoder.h"
#include "core/store/LastScanSplitter.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <memory>
#include <new>
#include <simdjson.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace quarnel::LastScanReader
{

namespace
{

// A regular file opened as `readFileLimited` opens it, and its size then, refused from that size alone.
class OpenFile
{
public:
    static std::optional<OpenFile> open(const std::string &path, std::size_t maximumBytes)
    {
        OpenFile file;
        do {
            file.m_fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        } while (file.m_fd < 0 && errno == EINTR);
        if (file.m_fd < 0)
            return std::nullopt;

        struct stat status {
        };

        if (::fstat(file.m_fd, &status) != 0 || !S_ISREG(status.st_mode) || status.st_size < 0)
            return std::nullopt;
        if (static_cast<unsigned long long>(status.st_size) > maximumBytes)
            return std::nullopt; // refused from its size: not a byte of it is read
        file.m_size = static_cast<std::size_t>(status.st_size);
        return file;
    }

    OpenFile(OpenFile &&other) noexcept
        : m_fd(std::exchange(other.m_fd, -1))
        , m_size(other.m_size)
    {
    }

    OpenFile &operator=(OpenFile &&) = delete;

    ~OpenFile()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }

    /// The size when it was opened.
    std::size_t size() const { return m_size; }

    /// Up to `bytes` bytes at `offset`, never past `size()`; 0 at the end (the file may have shrunk since it was
    /// opened), -1 on an error.
    std::ptrdiff_t read(char *buffer, std::size_t bytes, std::size_t offset) const
    {
        if (offset >= m_size)
            return 0;
        const std::size_t wanted = std::min(bytes, m_size - offset);
        for (;;) {
            const ssize_t n = ::pread(m_fd, buffer, wanted, static_cast<off_t>(offset));
            if (n >= 0 || errno != EINTR)
                return n;
        }
    }

private:
    OpenFile() = default;

    int m_fd = -1;
    std::size_t m_size = 0;
};

// Decodes the text that `open` reads, from its start each time it is called: once to count the projects, then to
// decode them.
std::optional<SettingsStore::CachedScan> decodeBlocks(const std::function<LastScanSplitter::Read()> &open,
    std::size_t textBytes,
    const JsonRead::Limits &limits,
    const Blocks &blocks)
{
    try {
        const std::unique_ptr<LastScanDecoder> decoder = LastScanDecoder::make(limits, textBytes, blocks.parse);
        std::optional<std::vector<std::size_t>> listed = LastScanSplitter::countProjects(open(), *decoder, blocks.read);
        if (!listed)
            return std::nullopt;
        decoder->expectProjects(std::move(*listed));
        if (!LastScanSplitter::split(open(), *decoder, {blocks.read, blocks.parse, LastScanDecoder::padding}))
            return std::nullopt;
        return std::move(*decoder).scan();
    } catch (const LastScanDecoder::Refused &) {
        return std::nullopt;
    } catch (const simdjson::simdjson_error &) {
        return std::nullopt;
    } catch (const std::bad_alloc &) {
        return std::nullopt;
    }
}

} // namespace

std::optional<PaddedBytes> readPadded(const std::string &path, std::size_t maximumBytes)
{
    const std::optional<OpenFile> file = OpenFile::open(path, maximumBytes);
    if (!file)
        return std::nullopt;
    PaddedBytes bytes;
    bytes.buffer.resize(file->size() + simdjson::SIMDJSON_PADDING);
    while (bytes.size < file->size()) {
        const std::ptrdiff_t n = file->read(bytes.buffer.data() + bytes.size, file->size() - bytes.size, bytes.size);
        if (n < 0)
            return std::nullopt;
        if (n == 0)
            break; // the file shrank since it was opened
        bytes.size += static_cast<std::size_t>(n);
    }
    return bytes;
}

PaddedBytes padded(std::string_view text)
{
    PaddedBytes bytes;
    bytes.buffer.reserve(text.size() + simdjson::SIMDJSON_PADDING);
    bytes.buffer.assign(text);
    bytes.buffer.resize(text.size() + simdjson::SIMDJSON_PADDING);
    bytes.size = text.size();
    return bytes;
}

std::optional<SettingsStore::CachedScan> decode(
    const PaddedBytes &bytes, const JsonRead::Limits &limits, const Blocks &blocks)
{
    if (bytes.buffer.size() < bytes.size + simdjson::SIMDJSON_PADDING)
        return std::nullopt;
    // Read a block at a time as a file is, so that the bytes in memory are decoded exactly as the file's would be.
    const std::string_view text = bytes.text();
    try {
        const auto open = [text] {
            return [text, offset = std::size_t{0}](char *buffer, std::size_t wanted) mutable {
                const std::size_t n = std::min(wanted, text.size() - offset);
                std::memcpy(buffer, text.data() + offset, n);
                offset += n;
                return static_cast<std::ptrdiff_t>(n);
            };
        };
        return decodeBlocks(open, text.size(), limits, blocks);
    } catch (const std::bad_alloc &) {
        return std::nullopt;
    }
}

std::optional<SettingsStore::CachedScan> read(
    const std::string &path, std::size_t maximumBytes, const JsonRead::Limits &limits, const Blocks &blocks)
{
    try {
        const std::optional<OpenFile> file = OpenFile::open(path, maximumBytes);
        if (!file)
            return std::nullopt;
        const auto open = [&file] {
            return [&file, offset = std::size_t{0}](char *buffer, std::size_t wanted) mutable {
                const std::ptrdiff_t n = file->read(buffer, wanted, offset);
                if (n > 0)
                    offset += static_cast<std::size_t>(n);
                return n;
            };
        };
        return decodeBlocks(open, file->size(), limits, blocks);
    } catch (const std::bad_alloc &) {
        return std::nullopt;
    }
}

} // namespace quarnel::LastScanReader
