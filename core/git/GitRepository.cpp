/*
 * Finds a project's Git metadata folder and answers two questions from its files: when HEAD last
 * moved, and how many index entries lie at or below given paths. `discover` yields the `gitDir`
 * that the other two methods join their file names to, so it normally runs first. Each answer
 * takes one size-limited read, whose text is cut into views or handed on to `GitIndex`. A failed
 * step ends in an empty optional.
 */
#include "core/git/GitRepository.h"

#include "core/base/BoundedRead.h"
#include "core/base/FileStat.h"
#include "core/base/PathUtil.h"
#include "core/base/Utf8.h"

#include <charconv>
#include <cmath>
#include <string_view>

namespace quarnel
{

namespace
{

constexpr size_t gitFileLimit = 4096;
constexpr size_t reflogTailLimit = 8192;
constexpr size_t indexLimit = 268435456;

// The non-empty pieces of `text` between separators, in order.
std::vector<std::string_view> pieces(std::string_view text, char separator)
{
    // The pieces are views into `text`, so the caller must keep that buffer alive while using
    // them.
    std::vector<std::string_view> result;
    size_t start = 0;
    // `start` may equal the size after a trailing separator; that round finds an empty piece,
    // drops it and moves `start` past the end. "a\n\nb\n" gives "a" and "b".
    while (start <= text.size()) {
        size_t end = text.find(separator, start);
        if (end == std::string_view::npos)
            end = text.size();
        if (end > start)
            result.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return result;
}

std::string_view trimmingBlanks(std::string_view text)
{
    const size_t first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos)
        return {};
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// A finite decimal number and nothing else: digits with an optional fraction and sign, no exponent, no "nan" or
// "inf", nothing out of range.
std::optional<double> decimalSeconds(std::string_view field)
{
    // `digits` is the number of leading signs, so above 1 rejects "+-5". A lone sign has no other
    // character and is rejected as well.
    const size_t digits = field.find_first_not_of("+-");
    if (digits == std::string_view::npos || digits > 1 || field.find_first_not_of("0123456789.", digits) != field.npos)
        return std::nullopt;
    if (field.front() == '+')
        field.remove_prefix(1); // from_chars takes no plus sign
    double value = 0;
    const auto [end, error] =
        std::from_chars(field.data(), field.data() + field.size(), value, std::chars_format::fixed);
    // "1.2.3" passes the character test above, but parsing stops at the second dot; comparing
    // `end` with the end of the field rejects it.
    if (error != std::errc() || end != field.data() + field.size() || !std::isfinite(value))
        return std::nullopt;
    return value;
}

} // namespace

std::optional<GitRepository> GitRepository::discover(const std::string &projectPath)
{
    const std::string dotGit = PathUtil::join(projectPath, ".git");
    // lstat reports a symbolic link as a link, so a linked ".git" fails both kind tests below.
    const auto status = FileStat::lstat(dotGit);
    if (!status)
        return std::nullopt;
    if (status->kind == FileKind::directory)
        return GitRepository{projectPath, dotGit};
    if (status->kind != FileKind::regularFile)
        return std::nullopt;

    const auto contents = readFileLimited(dotGit, gitFileLimit, ReadPart::whole);
    if (!contents || !isValidUTF8(*contents))
        return std::nullopt;
    // `lines` and `target` are views into `contents`, which therefore has to outlive them.
    const auto lines = pieces(*contents, '\n');
    constexpr std::string_view prefix = "gitdir:";
    if (lines.empty() || !lines.front().starts_with(prefix))
        return std::nullopt;
    const std::string_view target = trimmingBlanks(lines.front().substr(prefix.size()));
    // A path holding a NUL names nothing: the system calls would read only the part before it.
    if (target.empty() || target.find('\0') != std::string_view::npos)
        return std::nullopt;
    const std::string absolute = target.front() == '/' ? std::string(target) : PathUtil::join(projectPath, target);
    auto gitDir = PathUtil::resolved(absolute);
    if (!gitDir)
        return std::nullopt;
    return GitRepository{projectPath, std::move(*gitDir)};
}

std::optional<Date> GitRepository::lastActivity() const
{
    const auto tail = readFileLimited(PathUtil::join(gitDir, "logs/HEAD"), reflogTailLimit, ReadPart::tail);
    if (!tail || !isValidUTF8(*tail))
        return std::nullopt;
    const auto lines = pieces(*tail, '\n');
    // Git appends to the reflog, so the newest line comes last. The tail may begin in the middle
    // of a line, but that piece is the last one tried.
    for (auto line = lines.rbegin(); line != lines.rend(); ++line) {
        // "<old> <new> <name> <<email>> <seconds> <zone>\t<message>"; the name may hold any number of words.
        const auto beforeMessage = pieces(*line, '\t');
        if (beforeMessage.empty())
            continue;
        const auto fields = pieces(beforeMessage.front(), ' ');
        if (fields.size() < 4)
            continue;
        // Counted from the end because the name varies in length: "a b Ann Lee <e> 1700000000
        // +0100" has 7 fields, and index 5 is the time.
        if (const auto seconds = decimalSeconds(fields[fields.size() - 2]))
            return Date::fromSecondsSince1970(*seconds);
    }
    return std::nullopt;
}

std::optional<TrackedFileCounts> GitRepository::trackedFileCounts(const std::vector<std::string> &paths) const
{
    // An empty request succeeds even where the index is missing, unlike the absent answer below.
    if (paths.empty())
        return TrackedFileCounts{};
    const auto index = readFileLimited(PathUtil::join(gitDir, "index"), indexLimit, ReadPart::whole);
    if (!index)
        return std::nullopt;
    return GitIndex::trackedFileCounts(*index, paths);
}

} // namespace quarnel
