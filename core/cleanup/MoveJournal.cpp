#include "core/cleanup/MoveJournal.h"

#include "core/base/DirectoryReader.h"
#include "core/base/ErrorText.h"
#include "core/base/FileStat.h"
#include "core/base/PathUtil.h"
#include "core/base/Uuid.h"
#include "core/cleanup/PutBack.h"
#include "core/cleanup/TrashMover.h"

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <fcntl.h>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

namespace quarnel
{

namespace
{

constexpr std::string_view infoSuffix = ".trashinfo";

// Info files are two short lines; a larger one is nobody's to trust.
constexpr off_t maximumInfoBytes = 64 * 1024;

// Every Trash name of an item starts with this much of its own name, whatever suffix made it unique.
constexpr std::size_t namePrefixBytes = 200;

// A move begun and not ended, as a line of the journal tells it.
struct Begun {
    std::string key;
    std::time_t noted = 0; // the real time, whatever clock dates the log lines
    CleanupLogEntry entry;
};

std::vector<Begun> unsettled(std::string_view text)
{
    std::vector<Begun> begun;
    std::unordered_set<std::string> ended;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        if (line.starts_with("end ")) {
            ended.emplace(line.substr(4));
            continue;
        }
        if (!line.starts_with("begin "))
            continue; // empty, or cut short by a crash
        line.remove_prefix(6);
        const std::size_t keyEnd = line.find(' ');
        const std::size_t timeEnd = keyEnd == std::string_view::npos ? keyEnd : line.find(' ', keyEnd + 1);
        if (timeEnd == std::string_view::npos)
            continue;
        Begun move;
        move.key = std::string(line.substr(0, keyEnd));
        try {
            move.noted = static_cast<std::time_t>(std::stoll(std::string(line.substr(keyEnd + 1, timeEnd - keyEnd))));
        } catch (const std::exception &) {
            continue;
        }
        Decoded<CleanupLogEntry> entry = CleanupLog::decodeLine(line.substr(timeEnd + 1));
        if (!entry)
            continue;
        move.entry = std::move(*entry.value);
        begun.push_back(std::move(move));
    }
    std::erase_if(begun, [&](const Begun &move) {
        return ended.contains(move.key);
    });
    return begun;
}

std::string namePrefix(std::string_view name)
{
    return std::string(name.substr(0, std::min(name.size(), namePrefixBytes)));
}

std::optional<std::string> readSmallFile(int folder, const std::string &name, struct stat &status)
{
    const FileDescriptor file(::openat(folder, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!file.isOpen() || ::fstat(file.get(), &status) != 0 || !S_ISREG(status.st_mode)
        || status.st_size > maximumInfoBytes)
        return std::nullopt;
    try {
        return FileIO::readAll(file.get(), name);
    } catch (const std::system_error &) {
        return std::nullopt;
    }
}

// An info file of the Trash that names an original path.
struct InfoFile {
    std::string name; // without its suffix: the entry's name in files/
    std::time_t written = 0;
};

// The info files naming each of `paths`, reading only those whose names could be of one of them.
std::unordered_map<std::string, std::vector<InfoFile>> infoFilesNaming(
    const TrashMover::HomeTrash &home, const std::vector<std::string> &paths, const std::string &trashParent)
{
    std::unordered_map<std::string, std::vector<InfoFile>> found;
    std::unordered_set<std::string> wanted(paths.begin(), paths.end());
    std::unordered_set<std::string> prefixes;
    for (const std::string &path : paths)
        prefixes.insert(namePrefix(PathUtil::lastComponent(path)));
    const FileDescriptor listing(::openat(home.info.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!listing.isOpen())
        return found;
    int error = 0;
    for (const DirectoryReader::Entry &entry : DirectoryReader::list(listing.get(), error)) {
        const std::string_view name = entry.name;
        if (!name.ends_with(infoSuffix))
            continue;
        const std::string_view trashName = name.substr(0, name.size() - infoSuffix.size());
        if (std::ranges::none_of(prefixes, [&](const std::string &prefix) {
                return trashName.starts_with(prefix);
            }))
            continue;

        struct stat status {
        };

        const std::optional<std::string> contents = readSmallFile(home.info.get(), entry.name, status);
        if (!contents)
            continue;
        const InfoFile info{std::string(trashName), status.st_mtim.tv_sec};
        std::optional<std::string> path = PutBack::originalPathOfInfo(*contents, trashParent);
        if (path && wanted.contains(*path)) {
            found[*path].push_back(info);
            continue;
        }
        // Cut short while the mover wrote it: it names no path yet, or only the start of one of these.
        for (const std::string &each : wanted) {
            if (trashName.starts_with(namePrefix(PathUtil::lastComponent(each)))
                && ("[Trash Info]\nPath=" + TrashMover::encodePath(each) + "\n").starts_with(*contents))
                found[each].push_back(info);
        }
    }
    return found;
}

bool holds(int folder, const std::string &name, const std::optional<FileID> &identity)
{
    const std::optional<EntryStatus> status = DirectoryReader::status(folder, name.c_str());
    return status && identity && status->stat.fileID == *identity;
}

bool isGone(int folder, const std::string &name)
{
    return !DirectoryReader::status(folder, name.c_str()) && errno == ENOENT;
}

std::string journalName(MoveJournal::Kind kind)
{
    return kind == MoveJournal::Kind::trash ? "cleanup-journal.jsonl" : "putback-journal.jsonl";
}

} // namespace

MoveJournal::MoveJournal(const CleanupLog &log, Kind kind)
    : m_log(log)
    , m_kind(kind)
    , m_path(PathUtil::join(PathUtil::parent(log.fileURL), journalName(kind)))
    , m_token(makeUUIDString())
{
}

MoveJournal::~MoveJournal()
{
    const std::lock_guard lock(m_mutex);
    if (!m_file.isOpen())
        return;
    m_file = FileDescriptor();
    if (m_open == 0 && !m_kept)
        ::unlink(m_path.c_str());
}

void MoveJournal::write(const std::string &line)
{
    if (!m_file.isOpen()) {
        FileIO::makeDirectories(PathUtil::parent(m_path), 0700);
        m_file = FileDescriptor(
            ::open(m_path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, 0600));
        if (!m_file.isOpen())
            FileIO::throwError(errno, "open ", m_path);

        struct stat status {
        };

        // Lines of a run that could not be settled stay until a settle can.
        if (::fstat(m_file.get(), &status) == 0 && status.st_size > 0)
            m_kept = true;
    }
    // The leading line feed ends a line an earlier failure left without one.
    FileIO::writeAll(m_file.get(), "\n" + line, m_path);
}

std::optional<std::uint64_t> MoveJournal::begin(const CleanupLogEntry &entry)
{
    const std::lock_guard lock(m_mutex);
    try {
        const std::uint64_t key = ++m_nextKey;
        write("begin " + m_token + "-" + std::to_string(key) + " " + std::to_string(std::time(nullptr)) + " "
            + CleanupLog::encodeLine(entry));
        ++m_open;
        return key;
    } catch (const std::exception &) {
        return std::nullopt;
    }
}

void MoveJournal::end(std::uint64_t key) noexcept
{
    const std::lock_guard lock(m_mutex);
    if (m_open > 0)
        --m_open;
    try {
        write("end " + m_token + "-" + std::to_string(key));
    } catch (...) {
        // The log line is written: a settle finds it and leaves the move alone.
    }
}

MoveJournal::Settled MoveJournal::settle(const UserFolders &folders) const
{
    Settled settled;
    std::string text;
    {
        const FileDescriptor file(::open(m_path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY));
        if (!file.isOpen()) {
            if (errno != ENOENT)
                settled.error = "open " + m_path + ": " + errorDescription(errno);
            return settled;
        }
        try {
            text = FileIO::readAll(file.get(), m_path);
        } catch (const std::exception &error) {
            settled.error = errorDescription(error);
            return settled;
        }
    }
    std::vector<Begun> moves = unsettled(text);

    std::optional<TrashMover::HomeTrash> home;
    if (!moves.empty()) {
        try {
            home = TrashMover::openHomeTrash(folders, false);
        } catch (const std::system_error &error) {
            // Without a Trash nothing reached it, nor can anything have left it.
            if (error.code().value() != ENOENT && error.code().value() != ENOTDIR) {
                settled.error = errorDescription(error);
                return settled;
            }
        }
    }
    if (!home) {
        settled.unchanged = static_cast<int>(moves.size());
        moves.clear();
    }
    const std::string trashParent = PathUtil::parent(TrashMover::trashDirectory(folders));

    if (m_kind == Kind::trash && !moves.empty()) {
        CleanupLog::Contents contents = m_log.read();
        // Which lines are missing can only be told from a log that reads.
        if (contents.readError) {
            settled.error = *contents.readError;
            return settled;
        }
        std::unordered_set<std::string> logged;
        for (const CleanupLogEntry &line : contents.entries)
            logged.insert(line.cleanupID.value_or("") + '\n' + line.originalPath);
        std::erase_if(moves, [&](const Begun &move) {
            const bool isLogged = logged.contains(move.entry.cleanupID.value_or("") + '\n' + move.entry.originalPath);
            settled.unchanged += isLogged ? 1 : 0;
            return isLogged;
        });
        std::vector<std::string> paths;
        for (const Begun &move : moves)
            paths.push_back(move.entry.originalPath);
        const auto infos = infoFilesNaming(*home, paths, trashParent);

        std::vector<CleanupLogEntry> lines;
        for (const Begun &move : moves) {
            const auto found = infos.find(move.entry.originalPath);
            const std::vector<InfoFile> none;
            const std::vector<InfoFile> &named = found == infos.end() ? none : found->second;
            const auto moved = std::ranges::find_if(named, [&](const InfoFile &info) {
                return holds(home->files.get(), info.name, move.entry.fileID);
            });
            if (moved != named.end()) {
                CleanupLogEntry line = move.entry;
                line.trashPath = home->path + "/files/" + moved->name;
                lines.push_back(std::move(line));
                continue;
            }
            // Written for this move (a second's rounding aside) and without its item: the rename never came.
            bool removed = false;
            for (const InfoFile &info : named) {
                if (info.written + 1 >= move.noted && isGone(home->files.get(), info.name)
                    && ::unlinkat(home->info.get(), (info.name + std::string(infoSuffix)).c_str(), 0) == 0) {
                    ++settled.infoFilesRemoved;
                    removed = true;
                }
            }
            settled.unchanged += removed ? 0 : 1;
        }
        try {
            m_log.append(lines);
            settled.logged = static_cast<int>(lines.size());
        } catch (const std::exception &error) {
            settled.error = errorDescription(error);
            return settled;
        }
    }

    if (m_kind == Kind::putBack) {
        for (const Begun &move : moves) {
            const CleanupLogEntry &entry = move.entry;
            const std::string name = entry.trashPath ? PathUtil::lastComponent(*entry.trashPath) : std::string();
            // Back at its place and no longer in the Trash: the Put Back only lacks the removal of its info file. The
            // Trash is looked at first, so that a place on a share is reached only for an item that left the Trash.
            const bool left = !name.empty() && entry.fileID && !holds(home->files.get(), name, entry.fileID);
            const std::optional<FileStat> original = left ? FileStat::lstat(entry.originalPath) : std::nullopt;
            const bool returned = original && original->fileID == *entry.fileID;
            const std::string infoName = name + std::string(infoSuffix);

            struct stat status {
            };

            const std::optional<std::string> info =
                returned ? readSmallFile(home->info.get(), infoName, status) : std::nullopt;
            if (info && PutBack::originalPathOfInfo(*info, trashParent) == entry.originalPath
                && ::unlinkat(home->info.get(), infoName.c_str(), 0) == 0)
                ++settled.infoFilesRemoved;
            else
                ++settled.unchanged;
        }
    }

    if (::unlink(m_path.c_str()) != 0 && errno != ENOENT)
        settled.error = "remove " + m_path + ": " + errorDescription(errno);
    return settled;
}

} // namespace quarnel
