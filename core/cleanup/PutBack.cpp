#include "core/cleanup/PutBack.h"

#include "core/base/DirectoryReader.h"
#include "core/base/ErrorText.h"
#include "core/base/FileIO.h"
#include "core/base/PathUtil.h"
#include "core/cleanup/MoveJournal.h"
#include "core/cleanup/NoReplaceRename.h"
#include "core/cleanup/SafetyGuard.h"
#include "core/cleanup/TrashMover.h"

#include <cerrno>
#include <cstdint>
#include <exception>
#include <fcntl.h>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace quarnel::PutBack
{

namespace
{

// Real info files hold two short lines; anything far larger is no info file of ours to trust.
constexpr std::size_t maximumInfoBytes = 64 * 1024;

Outcome outcome(const CleanupRecord &record, Outcome::Status status, int error = 0)
{
    return Outcome{status, record.entry.originalPath, error};
}

bool isEntryName(std::string_view name)
{
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos;
}

// The whole of a regular file in the open folder `folder`, never following a link and never blocking on a FIFO.
std::optional<std::string> readInfoFile(int folder, const std::string &name)
{
    const FileDescriptor file(::openat(folder, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!file.isOpen())
        return std::nullopt;

    struct stat status {
    };

    if (::fstat(file.get(), &status) != 0 || !S_ISREG(status.st_mode) || status.st_size < 0
        || static_cast<std::size_t>(status.st_size) > maximumInfoBytes)
        return std::nullopt;
    std::string contents(static_cast<std::size_t>(status.st_size), '\0');
    std::size_t done = 0;
    while (done < contents.size()) {
        const ssize_t got = ::read(file.get(), contents.data() + done, contents.size() - done);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return std::nullopt;
        if (got == 0)
            break;
        done += static_cast<std::size_t>(got);
    }
    contents.resize(done);
    return contents;
}

std::string_view trimmed(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r'))
        text.remove_suffix(1);
    return text;
}

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

// A move out of the Trash noted in a journal while it is under way.
class NotedMove
{
public:
    NotedMove(MoveJournal *journal, const CleanupLogEntry &entry, const FileID &expected)
        : m_journal(journal)
    {
        if (!m_journal)
            return;
        CleanupLogEntry noted = entry;
        noted.fileID = expected;
        m_key = m_journal->begin(noted);
    }

    ~NotedMove()
    {
        if (m_journal && m_key)
            m_journal->end(*m_key);
    }

    NotedMove(const NotedMove &) = delete;
    NotedMove &operator=(const NotedMove &) = delete;

private:
    MoveJournal *m_journal;
    std::optional<std::uint64_t> m_key;
};

} // namespace

std::optional<std::string> decodePath(std::string_view encoded)
{
    std::string decoded;
    decoded.reserve(encoded.size());
    for (std::size_t i = 0; i < encoded.size(); ++i) {
        if (encoded[i] != '%') {
            decoded += encoded[i];
            continue;
        }
        if (i + 2 >= encoded.size())
            return std::nullopt;
        const int high = hexValue(encoded[i + 1]);
        const int low = hexValue(encoded[i + 2]);
        if (high < 0 || low < 0)
            return std::nullopt;
        decoded += static_cast<char>(high * 16 + low);
        i += 2;
    }
    return decoded;
}

std::optional<std::string> originalPathOfInfo(std::string_view contents, const std::string &trashParent)
{
    bool inGroup = false;
    while (!contents.empty()) {
        const std::size_t end = contents.find('\n');
        const std::string_view line = trimmed(contents.substr(0, end));
        contents = end == std::string_view::npos ? std::string_view() : contents.substr(end + 1);
        if (line.empty() || line.front() == '#')
            continue;
        if (line.front() == '[') {
            if (inGroup)
                return std::nullopt; // the group ended without the key
            inGroup = line == "[Trash Info]";
            continue;
        }
        const std::size_t equals = line.find('=');
        if (!inGroup || equals == std::string_view::npos || trimmed(line.substr(0, equals)) != "Path")
            continue;
        std::optional<std::string> path = decodePath(trimmed(line.substr(equals + 1)));
        if (!path || path->empty() || path->find('\0') != std::string::npos)
            return std::nullopt;
        if (path->front() != '/')
            return PathUtil::join(trashParent, *path);
        return path;
    }
    return std::nullopt;
}

Outcome putBack(const CleanupRecord &record, const UserFolders &folders, MoveJournal *journal)
{
    using Status = Outcome::Status;
    const CleanupLogEntry &entry = record.entry;
    if (record.nameTaken || !entry.trashPath)
        return outcome(record, Status::notInTrash);
    const std::string name = PathUtil::lastComponent(*entry.trashPath);
    if (!isEntryName(name))
        return outcome(record, Status::notInTrash);
    const std::string &target = entry.originalPath;
    const std::string targetName = PathUtil::lastComponent(target);
    if (target.empty() || target.front() != '/' || !isEntryName(targetName))
        return outcome(record, Status::notInTrash);

    // The Trash as the mover finds it (a link at its place followed only to the user's own folder); its two
    // folders must be real folders in it. Nothing is created.
    std::optional<TrashMover::HomeTrash> home;
    try {
        home = TrashMover::openHomeTrash(folders, false);
    } catch (const std::exception &) {
        return outcome(record, Status::notInTrash);
    }
    const FileDescriptor &filesFolder = home->files;
    const FileDescriptor &infoFolder = home->info;

    // The logged place must be that files folder, however its path was spelled when the item was moved.
    struct stat files {
    };

    struct stat logged {
    };

    if (::fstat(filesFolder.get(), &files) != 0 || ::stat(PathUtil::parent(*entry.trashPath).c_str(), &logged) != 0
        || fileIDOf(files) != fileIDOf(logged))
        return outcome(record, Status::notInTrash);

    // The identity the last look found: what must stand at the original path after the rename.
    FileID expected;
    const auto isTheLoggedItem = [&] {
        const std::optional<EntryStatus> now = DirectoryReader::status(filesFolder.get(), name.c_str());
        if (!now || (entry.fileID && now->stat.fileID != *entry.fileID))
            return false;
        expected = now->stat.fileID;
        return true;
    };
    if (!isTheLoggedItem())
        return outcome(record, Status::notInTrash);
    const std::string infoName = name + ".trashinfo";
    const std::optional<std::string> info = readInfoFile(infoFolder.get(), infoName);
    if (!info || originalPathOfInfo(*info, PathUtil::parent(TrashMover::trashDirectory(folders))) != target)
        return outcome(record, Status::notInTrash);

    // Reached from "/" one folder at a time without following a link, so that a folder on the way replaced by a
    // link never leads the item somewhere else.
    const std::string parentPath = PathUtil::parent(target);
    const FileDescriptor top(::open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!top.isOpen())
        return outcome(record, Status::failed, errno);
    const FileDescriptor parentFolder(DirectoryReader::openComponentwise(top.get(), parentPath.c_str() + 1));
    if (!parentFolder.isOpen()) {
        const int error = errno;
        if (error == ENOENT || error == ENOTDIR || error == ELOOP)
            return outcome(record,
                TrashMover::blockedWay(top.get(), parentPath.substr(1)) == SafetyViolation::symlinkInPath
                    ? Status::folderLinked
                    : Status::folderMissing);
        return outcome(record, Status::failed, error);
    }
    if (DirectoryReader::status(parentFolder.get(), targetName.c_str()))
        return outcome(record, Status::pathTaken);
    if (errno != ENOENT)
        return outcome(record, Status::failed, errno);

    // Looked at again as late as possible; the rename itself never replaces what may have appeared meanwhile.
    if (!isTheLoggedItem())
        return outcome(record, Status::notInTrash);
    // Noted before the rename and settled on every way out, so that a crash before the info file goes is finished at
    // the next start.
    const NotedMove noted(journal, entry, expected);
    if (NoReplaceRename::renameAt(filesFolder.get(), name.c_str(), parentFolder.get(), targetName.c_str()) != 0) {
        const int error = errno;
        if (error == EEXIST)
            return outcome(record, Status::pathTaken);
        if (error == ENOENT)
            return outcome(record, Status::notInTrash);
        return outcome(record, Status::failed, error);
    }
    // Another entry can take the name in the instant between the last look and the rename: only the logged item may
    // stay at the original path. Anything else goes back under its name in the Trash, and the info file stays.
    const std::optional<EntryStatus> landed = DirectoryReader::status(parentFolder.get(), targetName.c_str());
    if (!landed || landed->stat.fileID != expected) {
        if (NoReplaceRename::renameAt(parentFolder.get(), targetName.c_str(), filesFolder.get(), name.c_str()) == 0
            || errno == ENOENT)
            return outcome(record, Status::changedInTrash);
        return outcome(record, Status::strangerLeft, errno);
    }
    // The item is back whatever happens to its info file; one left behind only names an empty place.
    ::unlinkat(infoFolder.get(), infoName.c_str(), 0);
    return outcome(record, Status::restored);
}

std::string reasonText(const Outcome &outcome)
{
    switch (outcome.status) {
    case Outcome::Status::restored:
        return {};
    case Outcome::Status::notInTrash:
        return "It no longer matches an entry of the Trash, so it was left alone.";
    case Outcome::Status::pathTaken:
        return "Something else is at its original place, so it stays in the Trash.";
    case Outcome::Status::folderMissing:
        return "The folder it came from is gone, so it stays in the Trash.";
    case Outcome::Status::folderLinked:
        return "The way to the folder it came from leads through a link now, so it stays in the Trash.";
    case Outcome::Status::changedInTrash:
        return "It changed in the Trash while it was being put back, so it was left alone.";
    case Outcome::Status::strangerLeft:
        return "It changed in the Trash while it was being put back; what took its place there is now at its original "
               "place.";
    case Outcome::Status::failed:
        if (outcome.error == EXDEV)
            return "The folder it came from is on another drive than the Trash now, so it stays in the Trash.";
        return "It couldn't be moved back (" + errorDescription(outcome.error) + "), so it stays in the Trash.";
    }
    return {};
}

} // namespace quarnel::PutBack
