#include "core/store/CleanupLog.h"

#include "core/base/ErrorText.h"
#include "core/base/FileIO.h"
#include "core/base/PathUtil.h"
#include "core/base/Utf8.h"
#include "core/store/CleanupLogScanner.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace quarnel
{

namespace
{

using FileIO::throwError;

// A real line is one flat object with a nested identity: a dozen values, two levels.
constexpr JsonRead::Limits lineLimits{8, 1024};

std::optional<std::string> optionalString(const Json &json, std::string_view key)
{
    if (const Json *value = JsonRead::optionalMember(json, key))
        return JsonRead::string(*value, key);
    return std::nullopt;
}

void requireUTF8(const std::string &text, std::string_view key)
{
    if (!isValidUTF8(text))
        throwError(EILSEQ, "cleanup log: not valid UTF-8: ", key);
}

void requireUTF8(const std::optional<std::string> &text, std::string_view key)
{
    if (text)
        requireUTF8(*text, key);
}

} // namespace

std::string_view rawValue(CleanupLogEntry::Action action)
{
    switch (action) {
    case CleanupLogEntry::Action::trashed:
        return "trashed";
    case CleanupLogEntry::Action::restored:
        return "restored";
    }
    return "trashed";
}

std::optional<CleanupLogEntry::Action> cleanupLogEntryActionFromRaw(std::string_view raw)
{
    for (auto action : {CleanupLogEntry::Action::trashed, CleanupLogEntry::Action::restored}) {
        if (rawValue(action) == raw)
            return action;
    }
    return std::nullopt;
}

Json toJson(const CleanupLogEntry &entry)
{
    Json json = {
        {"action", std::string(rawValue(entry.action))},
        {"bytes", entry.bytes},
        {"date", formatISO8601(entry.date)},
        {"originalPath", entry.originalPath},
        {"ruleID", entry.ruleID},
    };
    if (entry.trashPath)
        json["trashPath"] = *entry.trashPath;
    if (entry.projectPath)
        json["projectPath"] = *entry.projectPath;
    if (entry.markerDir)
        json["markerDir"] = *entry.markerDir;
    if (entry.fileID)
        json["fileID"] = toJson(*entry.fileID);
    if (entry.cleanupID)
        json["cleanupID"] = *entry.cleanupID;
    return json;
}

CleanupLogEntry cleanupLogEntryFromJson(const Json &json)
{
    JsonRead::requireObject(json, "log entry");
    CleanupLogEntry entry;
    const std::string date = JsonRead::string(JsonRead::member(json, "date"), "date");
    const std::optional<Date> parsed = parseISO8601(date);
    if (!parsed)
        throw DecodeError("date: not an ISO 8601 date and time");
    entry.date = *parsed;
    if (const Json *action = JsonRead::optionalMember(json, "action")) {
        const auto known = cleanupLogEntryActionFromRaw(JsonRead::string(*action, "action"));
        if (!known)
            throw DecodeError("action: unknown action");
        entry.action = *known;
    }
    entry.originalPath = JsonRead::string(JsonRead::member(json, "originalPath"), "originalPath");
    entry.trashPath = optionalString(json, "trashPath");
    entry.bytes = JsonRead::int64(JsonRead::member(json, "bytes"), "bytes");
    if (entry.bytes < 0 || entry.bytes > maximumLoggedBytes)
        throw DecodeError("bytes: Implausible size");
    entry.ruleID = JsonRead::string(JsonRead::member(json, "ruleID"), "ruleID");
    entry.projectPath = optionalString(json, "projectPath");
    entry.markerDir = optionalString(json, "markerDir");
    if (const Json *fileID = JsonRead::optionalMember(json, "fileID"))
        entry.fileID = fileIDFromJson(*fileID);
    entry.cleanupID = optionalString(json, "cleanupID");
    return entry;
}

Decoded<CleanupLogEntry> decodeCleanupLogEntry(const Json &json)
{
    return JsonRead::catching<CleanupLogEntry>([&] {
        return cleanupLogEntryFromJson(json);
    });
}

std::string CleanupLog::encodeLine(const CleanupLogEntry &entry)
{
    requireUTF8(entry.originalPath, "originalPath");
    requireUTF8(entry.trashPath, "trashPath");
    requireUTF8(entry.ruleID, "ruleID");
    requireUTF8(entry.projectPath, "projectPath");
    requireUTF8(entry.markerDir, "markerDir");
    requireUTF8(entry.cleanupID, "cleanupID");
    std::string compact;
    try {
        compact = toJson(entry).dump();
    } catch (const Json::exception &error) {
        throwError(EILSEQ, "cleanup log: ", error.what());
    }
    // Outside strings a compact object holds no "/", so every one of them is a path separator inside a string.
    std::string line;
    line.reserve(compact.size() + compact.size() / 8);
    for (const char c : compact) {
        if (c == '/')
            line += '\\';
        line += c;
    }
    return line;
}

Decoded<CleanupLogEntry> CleanupLog::decodeLine(std::string_view line)
{
    if (std::optional<CleanupLogEntry> entry = CleanupLogScanner::scan(line))
        return {std::move(entry), {}};
    std::string error;
    const std::optional<Json> json = JsonRead::parse(line, &error, lineLimits);
    if (!json)
        return {std::nullopt, error};
    return decodeCleanupLogEntry(*json);
}

void CleanupLog::append(const std::vector<CleanupLogEntry> &entries) const
{
    if (entries.empty())
        return;
    std::string buffer;
    for (const auto &entry : entries) {
        buffer += encodeLine(entry);
        buffer += '\n';
    }

    FileIO::makeDirectories(PathUtil::parent(fileURL), 0755);
    FileDescriptor file(::open(fileURL.c_str(), O_RDWR | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0644));
    if (!file.isOpen())
        throwError(errno, "open ", fileURL);

    struct stat status {
    };

    if (::fstat(file.get(), &status) != 0)
        throwError(errno, "fstat ", fileURL);
    // A pipe or device here could block the append forever.
    if (!S_ISREG(status.st_mode))
        throwError(EINVAL, "not a regular file: ", fileURL);

    const off_t end = ::lseek(file.get(), 0, SEEK_END);
    if (end < 0)
        throwError(errno, "seek ", fileURL);
    if (end > 0) {
        char last = 0;
        ssize_t n;
        do
            n = ::pread(file.get(), &last, 1, end - 1);
        while (n < 0 && errno == EINTR);
        if (n < 0)
            throwError(errno, "read ", fileURL);
        // End a line that an earlier failed append left open, so the new lines do not merge into it.
        if (n == 0 || last != '\n')
            buffer.insert(buffer.begin(), '\n');
    }
    FileIO::writeAll(file.get(), buffer, fileURL);
    file.closeChecked();
}

CleanupLog::Contents CleanupLog::read() const
{
    Contents contents;
    auto addLine = [&contents](std::string_view line) {
        if (line.empty())
            return;
        Decoded<CleanupLogEntry> decoded = decodeLine(line);
        if (decoded.value)
            contents.entries.push_back(std::move(*decoded.value));
        else
            ++contents.unreadableLines;
    };
    try {
        // Follows a link as any reader would; a pipe opened without O_NONBLOCK could wait for a writer forever.
        FileDescriptor file(::open(fileURL.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
        if (!file.isOpen()) {
            if (errno == ENOENT)
                return contents;
            throwError(errno, "open ", fileURL);
        }

        struct stat status {
        };

        if (::fstat(file.get(), &status) != 0)
            throwError(errno, "fstat ", fileURL);
        if (S_ISDIR(status.st_mode))
            throwError(EISDIR, fileURL);
        if (!S_ISREG(status.st_mode))
            throwError(EINVAL, "not a regular file: ", fileURL);

        // Lines are decoded chunk by chunk, so a long log never sits in memory twice, and a line is held whole only
        // up to the longest one read: a damaged log with a huge line costs neither its size in memory nor a parse.
        std::string chunk(size_t{1} << 20, '\0');
        std::string partial; // a line that continues in the next chunk
        bool overlong = false; // the current line is longer than any real one: skipped to its end
        for (;;) {
            const ssize_t n = ::read(file.get(), chunk.data(), chunk.size());
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0)
                throwError(errno, "read ", fileURL);
            if (n == 0)
                break;
            const std::string_view text(chunk.data(), static_cast<size_t>(n));
            for (size_t start = 0;;) {
                const size_t end = text.find('\n', start);
                const std::string_view piece =
                    text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
                if (!overlong && partial.size() + piece.size() > maximumLineBytes) {
                    overlong = true;
                    partial.clear();
                }
                if (end == std::string_view::npos) {
                    if (!overlong)
                        partial.append(piece);
                    break;
                }
                if (overlong) {
                    ++contents.unreadableLines;
                    overlong = false;
                } else if (partial.empty()) {
                    addLine(piece);
                } else {
                    partial.append(piece);
                    addLine(partial);
                    partial.clear();
                }
                start = end + 1;
            }
        }
        if (overlong)
            ++contents.unreadableLines;
        else
            addLine(partial);
    } catch (const std::system_error &error) {
        return Contents{{}, 0, errorDescription(error.code().value())};
    } catch (const std::bad_alloc &) {
        return Contents{{}, 0, errorDescription(ENOMEM)};
    }
    return contents;
}

} // namespace quarnel
