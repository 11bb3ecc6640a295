// Writes a last-scan.json of generated projects, for measuring the reader with `model-bench --read FILE`.
//
//   make-last-scan [--artifacts A] [--real-paths] [--stored] COUNT FILE
//
// By default the file is compact (no white space) and each project holds only the members the reader requires,
// with short paths ("/p/000123"): the smallest projects a file can hold, for which the projects read take the most
// memory against the file's size. --artifacts gives every project A sized artifacts (default 0); --real-paths gives
// them paths as deep as a developer's folders ("/home/someone/development/acme-1/project-123");
// --stored writes the projects as the application's store does (every member, pretty-printed, keys sorted), with
// dates, Git counts and a source split. The same arguments always write the same file.

#include "core/store/SettingsStore.h"
#include "core/store/SettingsStoreJson.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>

using namespace quarnel;

namespace
{

struct Kind {
    int artifacts = 0;
    bool realPaths = false;
};

struct ArtifactKind {
    std::string_view folder;
    std::string_view ruleID;
    Ecosystem ecosystem;
};

// Rules of the catalog, one per artifact of a project in turn.
constexpr std::array<ArtifactKind, 5> artifactKinds = {{
    {"node_modules", "node.node_modules", Ecosystem::node},
    {"target", "rust.target", Ecosystem::rust},
    {".venv", "python.venv", Ecosystem::python},
    {".next", "node.next", Ecosystem::node},
    {"build", "cmake.build", Ecosystem::cpp},
}};

std::string projectPath(const Kind &kind, int index)
{
    char path[96];
    if (kind.realPaths) {
        std::snprintf(path, sizeof path, "/home/someone/development/acme-%d/project-%d", index / 100, index);
    } else {
        std::snprintf(path, sizeof path, "/p/%06d", index);
    }
    return path;
}

std::string scanRoot(const Kind &kind)
{
    return kind.realPaths ? "/home/someone/development" : "/p";
}

// Sizes that vary from project to project, up to about 100 MB.
std::int64_t bytesOf(int index, int salt)
{
    return (static_cast<std::int64_t>(index) * 7919 + salt * 104729) % 100000000 + 4096;
}

// No library writes compact text here: the project's members are written by hand, in a fixed order.
std::string compactText(const Kind &kind, int count)
{
    std::string text = R"({"date":761234567.25,"projects":[)";
    for (int i = 0; i < count; ++i) {
        const std::string path = projectPath(kind, i);
        if (i > 0)
            text += ',';
        text += R"({"path":")" + path + R"(","scanRoot":")" + scanRoot(kind) + R"(","ecosystems":["node"],)";
        text += R"("isGitRepository":false,"sourceBytes":)" + std::to_string(bytesOf(i, 0)) + R"(,"artifacts":[)";
        for (int a = 0; a < kind.artifacts; ++a) {
            const ArtifactKind &artifact = artifactKinds[static_cast<std::size_t>(a) % artifactKinds.size()];
            if (a > 0)
                text += ',';
            text += R"({"path":")" + path + "/" + std::string(artifact.folder) + R"(","ruleID":")"
                + std::string(artifact.ruleID) + R"(","markerDir":")" + path + R"(","fileID":{"device":2049,)"
                + R"("inode":)" + std::to_string(1000000 + i * 8 + a) + R"(},"size":{"reclaimableBytes":)"
                + std::to_string(bytesOf(i, a + 1)) + R"(,"sharedBytes":0,"itemCount":)"
                + std::to_string(bytesOf(i, a + 1) % 90000) + "}}";
        }
        text += "]}";
    }
    text += "]}";
    return text;
}

SettingsStore::CachedScan storedScan(const Kind &kind, int count)
{
    SettingsStore::CachedScan scan;
    scan.date = Date::fromReferenceSeconds(761234567.25);
    scan.projects.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        Project project;
        project.path = projectPath(kind, i);
        project.scanRoot = scanRoot(kind);
        project.isGitRepository = i % 2 == 0;
        project.lastModified = Date::fromReferenceSeconds(760000000.123456789 - i * 61.5);
        if (project.isGitRepository)
            project.lastGitActivity = Date::fromReferenceSeconds(759999999.5 - i * 47.25);
        project.sourceBytes = bytesOf(i, 0);
        std::map<Ecosystem, std::int64_t> split;
        for (int a = 0; a < kind.artifacts; ++a) {
            const ArtifactKind &artifactKind = artifactKinds[static_cast<std::size_t>(a) % artifactKinds.size()];
            Artifact artifact;
            artifact.path = project.path + "/" + std::string(artifactKind.folder);
            artifact.ruleID = artifactKind.ruleID;
            artifact.ruleSlot = RuleSlot::of(artifact.ruleID);
            artifact.markerDir = project.path;
            artifact.fileID = FileID{2049, static_cast<std::uint64_t>(1000000 + i * 8 + a)};
            artifact.size = ArtifactSize{bytesOf(i, a + 1), a == 0 ? 4096 : 0, bytesOf(i, a + 1) % 90000};
            if (project.isGitRepository)
                artifact.trackedFiles = 0;
            project.artifacts.push_back(std::move(artifact));
            project.ecosystems.insert(artifactKind.ecosystem);
            split[artifactKind.ecosystem] = bytesOf(i, 10 + a) % 100000;
        }
        if (project.ecosystems.empty())
            project.ecosystems.insert(Ecosystem::node);
        else
            project.sourceBytesByEcosystem = std::move(split);
        std::ranges::sort(project.artifacts, {}, &Artifact::path);
        scan.projects.push_back(std::move(project));
    }
    return scan;
}

[[noreturn]] void usage()
{
    std::fprintf(stderr, "usage: make-last-scan [--artifacts A] [--real-paths] [--stored] COUNT FILE\n");
    std::exit(2);
}

} // namespace

int main(int argc, char **argv)
{
    Kind kind;
    bool stored = false;
    int i = 1;
    for (; i < argc && std::string_view(argv[i]).starts_with("--"); ++i) {
        const std::string_view option = argv[i];
        if (option == "--artifacts" && i + 1 < argc)
            kind.artifacts = std::atoi(argv[++i]);
        else if (option == "--real-paths")
            kind.realPaths = true;
        else if (option == "--stored")
            stored = true;
        else
            usage();
    }
    if (argc - i != 2 || kind.artifacts < 0)
        usage();
    const int count = std::atoi(argv[i]);
    const std::string file = argv[i + 1];
    if (count < 0)
        usage();
    try {
        const SettingsStore store{"/"};
        if (stored) {
            store.writeJSON(toJson(storedScan(kind, count)), std::filesystem::absolute(file).string());
        } else {
            const std::string text = compactText(kind, count);
            std::FILE *out = std::fopen(file.c_str(), "wb");
            if (out == nullptr) {
                std::perror(file.c_str());
                return 1;
            }
            const bool written = std::fwrite(text.data(), 1, text.size(), out) == text.size();
            if (std::fclose(out) != 0 || !written) {
                std::perror(file.c_str());
                return 1;
            }
        }
    } catch (const std::exception &e) {
        std::fprintf(stderr, "make-last-scan: %s\n", e.what());
        return 1;
    }
    return 0;
}
