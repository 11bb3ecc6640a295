/*
 * Packs a folder's path and its device and inode into a short byte record, and later uses that
 * record to find the folder again. Making a record checks the path, reads the identity now found
 * there and encodes both. Resolving decodes the bytes, tries the recorded path first, then
 * compares identities among the entries of its parent folder, and otherwise falls back to the
 * recorded path. No state is kept between calls; the bytes carry everything.
 */
#include "core/store/Bookmark.h"

#include "core/base/DirectoryReader.h"
#include "core/base/PathUtil.h"
#include "core/base/Utf8.h"

#include <sys/stat.h>

namespace quarnel::Bookmark
{

namespace
{

constexpr std::string_view magic = "QBMK";
constexpr size_t headerSize = 4 + 1 + 8 + 8;

void appendLittleEndian(std::string &bytes, std::uint64_t value)
{
    for (int i = 0; i < 8; ++i)
        bytes.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

std::uint64_t readLittleEndian(std::string_view bytes)
{
    std::uint64_t value = 0;
    for (int i = 7; i >= 0; --i)
        value = (value << 8) | static_cast<unsigned char>(bytes[static_cast<size_t>(i)]);
    return value;
}

bool isRecordablePath(std::string_view path)
{
    return !path.empty() && path.front() == '/' && path.find('\0') == std::string_view::npos && isValidUTF8(path);
}

std::optional<FileID> identityFollowingLinks(const std::string &path)
{
    struct stat status {
    };

    if (::stat(path.c_str(), &status) != 0)
        return std::nullopt;
    return fileIDOf(status);
}

} // namespace

std::string encode(const Record &record)
{
    std::string bytes;
    bytes.reserve(headerSize + record.path.size());
    bytes.append(magic);
    bytes.push_back(static_cast<char>(currentVersion));
    appendLittleEndian(bytes, static_cast<std::uint64_t>(record.fileID.device));
    appendLittleEndian(bytes, record.fileID.inode);
    bytes.append(record.path);
    return bytes;
}

std::optional<Record> decode(std::string_view bytes)
{
    // A size of exactly 21 bytes is a header with an empty path, so it is refused too. This check
    // must come first: the fixed offsets below rely on it.
    if (bytes.size() <= headerSize || bytes.substr(0, magic.size()) != magic
        || static_cast<std::uint8_t>(bytes[magic.size()]) != currentVersion)
        return std::nullopt;
    Record record;
    record.fileID.device = static_cast<std::int64_t>(readLittleEndian(bytes.substr(5, 8)));
    record.fileID.inode = readLittleEndian(bytes.substr(13, 8));
    record.path = bytes.substr(headerSize);
    if (!isRecordablePath(record.path))
        return std::nullopt;
    return record;
}

std::optional<std::string> make(const std::string &path)
{
    if (!isRecordablePath(path))
        return std::nullopt;
    const std::optional<FileID> identity = identityFollowingLinks(path);
    if (!identity)
        return std::nullopt;
    return encode(Record{path, *identity});
}

std::optional<Resolution> resolve(std::string_view bytes)
{
    const std::optional<Record> record = decode(bytes);
    if (!record)
        return std::nullopt;
    // An absent identity equals no recorded one, so a failed `stat` also goes on to the search.
    if (identityFollowingLinks(record->path) == record->fileID)
        return Resolution{record->path, false};

    const std::string parent = PathUtil::parent(record->path);
    if (parent != record->path) {
        if (const auto names = DirectoryReader::entryNames(parent)) {
            for (const std::string &name : *names) {
                if (!isValidUTF8(name))
                    continue;
                std::string candidate = PathUtil::join(parent, name);
                // Unlike the check above, this does not follow links: a sibling link to the folder
                // is passed over and only the directory itself matches.
                const std::optional<FileStat> status = FileStat::lstat(candidate);
                if (status && status->kind == FileKind::directory && status->fileID == record->fileID)
                    return Resolution{std::move(candidate), true};
            }
        }
    }

    // A dangling link counts as something here, because the link itself is examined.
    const bool somethingElseThere = FileStat::lstat(record->path).has_value();
    return Resolution{record->path, somethingElseThere};
}

} // namespace quarnel::Bookmark
