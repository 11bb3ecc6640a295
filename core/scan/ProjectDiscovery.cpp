/*
 * Holds the decisions needed to sort a folder tree into projects, while `run` leaves the traversal
 * itself to `ProjectDiscoveryWalk`. Some functions examine a path, a folder or a file, one
 * searches the stack of open folders for the marker that qualifies a cleanup rule, and
 * `makeProject` turns what an anchor gathered into a finished project, with `apportionSourceBytes`
 * dividing its bytes. They keep no state between calls apart from constant tables, so an
 * accumulator has to be complete before it is converted.
 */
#include "core/scan/ProjectDiscovery.h"

#include "core/base/BoundedRead.h"
#include "core/base/FileStat.h"
#include "core/base/PathUtil.h"
#include "core/base/Utf8.h"
#include "core/git/GitRepository.h"
#include "core/scan/ProjectDiscoveryWalk.h"

#include <algorithm>

namespace quarnel
{

namespace
{

constexpr std::size_t pubspecReadLimit = 65536;

// CR and LF each count as a break, so CRLF also ends an empty line, which never qualifies.
bool isLineBreak(char32_t c)
{
    return (c >= 0x0A && c <= 0x0D) || c == 0x85 || c == 0x2028 || c == 0x2029;
}

// Unicode's White_Space characters.
bool isWhitespace(char32_t c)
{
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680
        || (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

// Some line, cut at its first "#" and stripped of whitespace and quotes, is exactly "sdk:flutter".
bool declaresFlutterSDK(std::string_view text)
{
    // Matched character by character, without building the stripped line. For `sdk: "flutter" #
    // x`, the space and quotes are passed over, `kept` reaches 11 at the "r", and the comment
    // changes nothing.
    constexpr std::string_view wanted = "sdk:flutter";
    std::string_view::size_type kept = 0; // characters of the current line that matched `wanted` so far
    bool mismatch = false;
    bool inComment = false;
    const auto lineQualifies = [&] {
        return !mismatch && kept == wanted.size();
    };

    const auto *p = reinterpret_cast<const unsigned char *>(text.data());
    const auto *end = p + text.size();
    while (p < end) {
        char32_t c = 0;
        const int length = decodeUTF8(p, end, c);
        if (length == 0)
            return false; // not UTF-8 after all
        p += length;
        // Has to precede the other tests: a break must end a comment or a mismatch, and since
        // breaks are whitespace too, they would otherwise be skipped and join two lines.
        if (isLineBreak(c)) {
            if (lineQualifies())
                return true;
            kept = 0;
            mismatch = false;
            inComment = false;
            continue;
        }
        if (inComment || mismatch)
            continue;
        if (c == '#') {
            inComment = true;
            continue;
        }
        if (isWhitespace(c) || c == '"' || c == '\'')
            continue;
        // Once all of `wanted` is matched, any further character is a mismatch, so "sdk:
        // flutter_x" fails; the bound also keeps the index inside `wanted`.
        if (kept < wanted.size() && c == static_cast<unsigned char>(wanted[kept]))
            ++kept;
        else
            mismatch = true;
    }
    // The last line may end without a break.
    return lineQualifies();
}

} // namespace

std::optional<ProjectDiscovery::Result> ProjectDiscovery::run(
    std::stop_token stop, const ArtifactCallback &onArtifactFound) const
{
    return ProjectDiscoveryWalk::run(*this, stop, onArtifactFound);
}

bool ProjectDiscovery::isIgnored(std::string_view path, std::span<const std::string> ignoredPaths)
{
    return std::ranges::any_of(ignoredPaths, [&](const std::string &ignored) {
        return path == ignored || PathUtil::isStrictlyInside(path, ignored);
    });
}

bool ProjectDiscovery::isUnityProject(const std::string &folder)
{
    const std::string settings = PathUtil::join(folder, "ProjectSettings");
    // Examined separately because the lstat below would follow a link in the middle of its path.
    const auto settingsStatus = FileStat::lstat(settings);
    if (!settingsStatus || settingsStatus->kind != FileKind::directory)
        return false;
    const auto version = FileStat::lstat(PathUtil::join(settings, "ProjectVersion.txt"));
    return version && version->kind == FileKind::regularFile;
}

bool ProjectDiscovery::pubspecUsesFlutter(const std::string &path)
{
    const auto bytes = readFileLimited(path, pubspecReadLimit, ReadPart::head, FinalLink::refuse);
    // The whole text is validated first, since the line search stops at the first match and would
    // not notice invalid bytes after it.
    if (!bytes || !isValidUTF8(*bytes))
        return false;
    return declaresFlutterSDK(*bytes);
}

std::optional<std::string> ProjectDiscovery::markerDirectory(
    const CleanupRule &rule, std::span<const Context> contexts, const std::string &anchor)
{
    if (contexts.empty())
        return std::nullopt;
    // Neither the anchor nor the rule's ecosystem is tested on this branch.
    if (rule.markers.kind == MarkerScope::Kind::sameDirectory)
        return contexts.back().path;
    // Goes from the deepest folder up and stops at the first one outside the anchor, as those
    // after it lie higher still. With anchor "/r/app" and the stack "/r", "/r/app", "/r/app/ios",
    // it tries "ios", then "app", and gives up at "/r".
    for (auto context = contexts.rbegin(); context != contexts.rend(); ++context) {
        if (context->path != anchor && !PathUtil::isStrictlyInside(context->path, anchor))
            return std::nullopt;
        if (context->ecosystems.contains(rule.markers.ecosystem))
            return context->path;
    }
    return std::nullopt;
}

Project ProjectDiscovery::makeProject(const Accumulator &accumulator, const std::string &root)
{
    Project project;
    project.path = accumulator.path;
    project.scanRoot = root;
    project.ecosystems = accumulator.ecosystems;
    project.isGitRepository = accumulator.isGit;
    project.lastModified = accumulator.lastModified;
    // Without any counted file there is no date yet; if the folder cannot be examined either, it
    // stays absent.
    if (!project.lastModified) {
        if (const auto status = FileStat::lstat(accumulator.path))
            project.lastModified = Date::fromSecondsSince1970(status->modified);
    }
    if (accumulator.isGit) {
        if (const auto repository = GitRepository::discover(accumulator.path))
            project.lastGitActivity = repository->lastActivity();
    }
    project.sourceBytes = accumulator.sourceBytes;
    project.artifacts = accumulator.artifacts;
    std::ranges::sort(project.artifacts, {}, &Artifact::path);
    project.usesFlutter = accumulator.usesFlutter;
    project.unsupportedStacks = accumulator.unsupportedStacks;
    project.sourceBytesByEcosystem = apportionSourceBytes(accumulator.sourceBytesByOwners, accumulator.ecosystems);
    return project;
}

std::map<Ecosystem, std::int64_t> ProjectDiscovery::apportionSourceBytes(
    const SourceBytesByOwners &byOwners, const std::set<Ecosystem> &ecosystems)
{
    std::map<Ecosystem, std::int64_t> shares;
    // Seeded with 0 so that an ecosystem without source bytes still has an entry.
    for (Ecosystem ecosystem : ecosystems)
        shares[ecosystem] = 0;
    for (const auto &[owners, bytes] : byOwners) {
        if (owners == nullptr)
            continue;
        // The order of the owner list decides, not that of the set, and the bytes are never split:
        // 100 bytes owned by [apple, cpp] in a project of {cpp, jvm} all go to cpp.
        const auto owner = std::ranges::find_if(*owners, [&](Ecosystem e) {
            return ecosystems.contains(e);
        });
        if (owner != owners->end())
            shares[*owner] += bytes;
    }
    return shares;
}

const StringSet &ProjectDiscovery::skippedDirectoryNames()
{
    // An ordinary static, destroyed when the program exits, so no thread may still be using the
    // reference by then.
    static const StringSet names = {".git", "node_modules", ".Trash", ".hg", ".svn"};
    return names;
}

const std::set<Ecosystem> &ProjectDiscovery::flutterPlatformEcosystems()
{
    static const std::set<Ecosystem> platforms = {Ecosystem::apple, Ecosystem::cpp, Ecosystem::jvm};
    return platforms;
}

} // namespace quarnel
