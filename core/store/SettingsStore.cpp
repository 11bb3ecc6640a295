/*
 * Keeps the settings and the last scan as JSON files in one folder. Loading goes from a
 * size-limited read through parsing to decoding, and a failure on the way comes back as a status
 * or an absent scan. Saving runs the other way and reports failure by throwing: the whole text is
 * encoded in memory first, and then the target is replaced. A scan is also measured against the
 * reader's caps before it is written.
 */
#include "core/store/SettingsStore.h"

#include "core/base/AtomicFile.h"
#include "core/base/BoundedRead.h"
#include "core/base/Environment.h"
#include "core/base/FileIO.h"
#include "core/base/PathUtil.h"
#include "core/rules/RuleCatalog.h"
#include "core/store/AppSettingsJson.h"
#include "core/store/LastScanReader.h"
#include "core/store/SettingsStoreJson.h"

#include <cerrno>
#include <cmath>
#include <fcntl.h>
#include <new>
#include <stdexcept>
#include <stdio.h>
#include <sys/stat.h>

namespace quarnel
{

namespace
{

using FileIO::throwError;

struct StoredFile {
    SettingsFileStatus status = SettingsFileStatus::absent;
    std::string bytes;
};

// Only ENOENT counts as absent: a file that is there but cannot be read must not look like a fresh start.
StoredFile readStoredFile(const std::string &path, std::size_t limit)
{
    struct stat status {
    };

    // lstat looks at the name itself, so a link whose target is gone does not count as absent; the
    // read below follows it, fails, and gives `unreadable`.
    if (::lstat(path.c_str(), &status) != 0)
        return {errno == ENOENT ? SettingsFileStatus::absent : SettingsFileStatus::unreadable, {}};
    std::optional<std::string> bytes = readFileLimited(path, limit, ReadPart::whole, FinalLink::follow);
    if (!bytes)
        return {SettingsFileStatus::unreadable, {}};
    return {SettingsFileStatus::read, std::move(*bytes)};
}

// The JSON library writes NaN and infinities as null without an error, which would lose the value
// unnoticed, so the whole tree is searched for them before encoding.
void requireFiniteNumbers(const Json &value)
{
    if (value.is_number_float() && !std::isfinite(value.get<double>()))
        throwError(EDOM, "encode JSON: a number is not finite");
    if (value.is_structured()) {
        for (const Json &element : value)
            requireFiniteNumbers(element);
    }
}

std::string mebibytes(std::size_t bytes)
{
    // Half a mebibyte is added before the shift to round to the nearest: 512,000,000 bytes are
    // 488.28 MiB and give 488, while 1.5 MiB gives 2.
    return std::to_string((bytes + (std::size_t{1} << 19)) >> 20) + " MiB";
}

// Values as the reader counts them: the top value, every array element and every member's value.
std::size_t valueCount(const Json &value)
{
    // Keys are not counted: {"date": 1, "projects": []} gives 3, for the object, the number and
    // the empty array.
    std::size_t count = 1;
    if (value.is_structured()) {
        for (const Json &element : value)
            count += valueCount(element);
    }
    return count;
}

std::string encodePretty(const Json &value)
{
    requireFiniteNumbers(value);
    try {
        // Strict error handling: a string that is not valid UTF-8 throws instead of being written.
        return value.dump(2) + "\n";
    } catch (const Json::exception &error) {
        throwError(EILSEQ, "encode JSON: ", error.what());
    }
}

// 0 on success, else the errno; an existing `to` gives EEXIST and is left as it is. ENOENT: nothing at `from`.
int renameWithoutReplacing(const std::string &from, const std::string &to)
{
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return 0;
    if (errno != EINVAL && errno != ENOSYS)
        return errno;

    // A file system without RENAME_NOREPLACE: look first. Only this application writes in its folder.
    struct stat status {
    };

    // The source is tested first so that a missing one gives ENOENT even when the new name is
    // taken; `setAsideUnreadableSettings` takes that as nothing to move. `to` must be tested as
    // well, since plain rename would replace a file there.
    if (::lstat(from.c_str(), &status) != 0)
        return errno;
    if (::lstat(to.c_str(), &status) == 0)
        return EEXIST;
    if (errno != ENOENT)
        return errno;
    return ::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

} // namespace

bool SettingsStore::CachedScan::isPlausible() const
{
    // One sum runs through all projects, so the cap holds for the whole scan. Source bytes and
    // their split both count: a source of 100 split 60 and 40, with an artifact of 30 reclaimable
    // and 5 shared, adds 235.
    std::int64_t sum = 0;
    for (const Project &project : projects) {
        if (!addToTotal(sum, project.sourceBytes))
            return false;
        if (project.sourceBytesByEcosystem) {
            for (const auto &[ecosystem, bytes] : *project.sourceBytesByEcosystem) {
                if (!addToTotal(sum, bytes))
                    return false;
            }
        }
        for (const Artifact &artifact : project.artifacts) {
            if (!addToTotal(sum, artifact.reclaimableBytes()) || !addToTotal(sum, artifact.sharedBytes()))
                return false;
        }
    }
    return true;
}

std::string SettingsStore::defaultDirectory()
{
    return PathUtil::join(Environment::dataHome(), "Quarnel");
}

std::string SettingsStore::settingsURL() const
{
    return PathUtil::join(directory, settingsFileName);
}

std::string SettingsStore::lastScanURL() const
{
    return PathUtil::join(directory, lastScanFileName);
}

std::string SettingsStore::logURL() const
{
    return PathUtil::join(directory, logFileName);
}

SettingsStore::LoadResult SettingsStore::load() const
{
    try {
        StoredFile file = readStoredFile(settingsURL(), maximumSettingsBytes);
        if (file.status != SettingsFileStatus::read)
            return {AppSettings(), file.status};
        const std::optional<Json> json = JsonRead::parse(file.bytes, nullptr, settingsJsonLimits);
        if (!json)
            return {AppSettings(), SettingsFileStatus::undecodable};
        Decoded<AppSettings> decoded = decodeAppSettings(*json);
        if (!decoded)
            return {AppSettings(), SettingsFileStatus::undecodable};
        return {std::move(*decoded.value), SettingsFileStatus::read};
    } catch (const std::bad_alloc &) {
        return {AppSettings(), SettingsFileStatus::unreadable};
    }
}

void SettingsStore::save(const AppSettings &settings) const
{
    writeJSON(toJson(settings), settingsURL());
}

void SettingsStore::setAsideUnreadableSettings() const
{
    const std::string from = settingsURL();
    const std::string first = PathUtil::join(directory, unreadableSettingsFileName);
    // Names are tried in order until one is free: the first has no number, the second ends in
    // ".2". Only EEXIST leads to the next name; another error ends the search.
    for (int copy = 1; copy <= maximumUnreadableSettingsCopies; ++copy) {
        const std::string to = copy == 1 ? first : first + "." + std::to_string(copy);
        const int error = renameWithoutReplacing(from, to);
        if (error == 0 || error == ENOENT)
            return; // kept, or nothing there to keep
        if (error != EEXIST)
            throwError(error, "rename ", from);
    }
    throwError(EEXIST, "every name for a copy is taken: ", first);
}

void SettingsStore::writeJSON(const Json &value, const std::string &target) const
{
    FileIO::makeDirectories(PathUtil::parent(target), 0755);
    // Encoded before the write begins, so a value that cannot be encoded leaves the old file as it
    // was, though the folder may have been made already.
    const std::string bytes = encodePretty(value);
    AtomicFile::write(target, bytes);
}

std::optional<SettingsStore::CachedScan> SettingsStore::loadCachedScan() const
{
    return loadCachedScan(maximumLastScanBytes, lastScanJsonLimits);
}

std::optional<SettingsStore::CachedScan> SettingsStore::loadCachedScan(
    std::size_t maximumBytes, const JsonRead::Limits &limits) const
{
    try {
        // Read a block at a time and decoded without a document tree: little more in memory than the projects.
        return LastScanReader::read(lastScanURL(), maximumBytes, limits);
    } catch (const std::bad_alloc &) {
        return std::nullopt;
    }
}

void SettingsStore::saveCachedScan(const CachedScan &scan) const
{
    saveCachedScan(scan, maximumLastScanBytes, lastScanJsonLimits);
}

void SettingsStore::saveCachedScan(
    const CachedScan &scan, std::size_t maximumBytes, const JsonRead::Limits &limits) const
{
    const Json json = toJson(scan);
    const std::string projects = std::to_string(scan.projects.size()) + " projects";
    // Counted before encoding, so a scan with too many values is refused without building its
    // text. Exactly the limit passes, by default 200,000 * 80 = 16,000,000.
    if (valueCount(json) > limits.maximumValues) {
        throw std::length_error("its " + projects + " hold more values than the " + std::to_string(limits.maximumValues)
            + " Quarnel can read back");
    }
    const std::string bytes = encodePretty(json);
    if (bytes.size() > maximumBytes) {
        throw std::length_error("its " + projects + " take " + mebibytes(bytes.size()) + ", more than the "
            + mebibytes(maximumBytes) + " Quarnel can read back");
    }
    // The text measured above is the one written; going through `writeJSON` would encode the scan
    // a second time.
    FileIO::makeDirectories(directory, 0755);
    AtomicFile::write(lastScanURL(), bytes);
}

} // namespace quarnel
