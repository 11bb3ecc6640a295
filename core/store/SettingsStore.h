#pragma once

#include "core/base/Date.h"
#include "core/base/JsonTypes.h"
#include "core/rules/Project.h"
#include "core/store/AppSettings.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quarnel
{

/// What `SettingsStore::load()` found at settings.json.
enum class SettingsFileStatus {
    absent, // nothing there: the defaults, and saving loses nothing
    read, // read and decoded (per-key fallbacks may have applied)
    unreadable, // something is there but could not be read: not a regular file, too large, a read error
    undecodable, // read, but not JSON or not settings
};

/// The folder of the application's three files: "settings.json", "last-scan.json" and "cleanup-log.jsonl". Holds
/// only the folder; every call reads or writes the disk anew. Not locked: the app model calls it from one thread.
struct SettingsStore {
    /// The last scan's results, kept so that the app opens with them.
    struct CachedScan {
        /// The largest plausible sum of all sizes in a cache (2^50 bytes).
        static constexpr std::int64_t maximumTotalBytes = std::int64_t{1} << 50;

        /// Adds `value` to `sum`, a sum of sizes; false when `value` is negative or the sum goes past
        /// `maximumTotalBytes`.
        static bool addToTotal(std::int64_t &sum, std::int64_t value)
        {
            if (value < 0 || __builtin_add_overflow(sum, value, &sum))
                return false;
            return sum <= maximumTotalBytes;
        }

        /// When the scan finished.
        Date date;
        std::vector<Project> projects;

        bool operator==(const CachedScan &) const = default;

        /// False when a size is negative or the running sum of every project's source bytes, split values and
        /// artifact sizes (reclaimable and shared) exceeds 2^50; exactly 2^50 passes. Counts, dates and paths are
        /// not tested.
        bool isPlausible() const;
    };

    struct LoadResult {
        /// The defaults unless `status` is `read`.
        AppSettings settings;
        SettingsFileStatus status = SettingsFileStatus::absent;

        bool operator==(const LoadResult &) const = default;
    };

    static constexpr std::string_view settingsFileName = "settings.json";
    static constexpr std::string_view lastScanFileName = "last-scan.json";
    static constexpr std::string_view logFileName = "cleanup-log.jsonl";
    /// Where `setAsideUnreadableSettings()` keeps a settings file that could not be read; later copies take
    /// "settings.json.unreadable.2", ".3" and so on.
    static constexpr std::string_view unreadableSettingsFileName = "settings.json.unreadable";
    /// How many copies `setAsideUnreadableSettings()` keeps at most, the first one included.
    static constexpr int maximumUnreadableSettingsCopies = 1000;

    /// The most projects a last-scan.json is made to hold, with room for a few artifacts each: a project with three
    /// artifacts and long paths takes about 2.1 KiB and 50 values in the file.
    static constexpr std::size_t lastScanProjectCapacity = 200'000;

    /// Larger files are not read: settings.json as unreadable, last-scan.json as no cache. A last scan that would
    /// encode beyond its cap is not written either (`saveCachedScan`), so the writer never leaves a file the reader
    /// refuses.
    static constexpr std::size_t maximumSettingsBytes = std::size_t{16} << 20;
    static constexpr std::size_t maximumLastScanBytes = lastScanProjectCapacity * 2560;

    /// Documents beyond these are refused before a tree is built (settings.json as undecodable, last-scan.json as no
    /// cache), so a damaged file costs little memory. Real settings hold a few hundred values nested three deep; a
    /// last-scan.json holds about 50 values per project, nested six deep.
    static constexpr JsonRead::Limits settingsJsonLimits{16, 100'000};
    static constexpr JsonRead::Limits lastScanJsonLimits{16, lastScanProjectCapacity * 80};

    /// The absolute path of the folder.
    std::string directory;

    bool operator==(const SettingsStore &) const = default;

    /// "Quarnel" in the user's data folder (`${XDG_DATA_HOME:-$HOME/.local/share}`), read from the environment on
    /// each call.
    static std::string defaultDirectory();

    std::string settingsURL() const;

    std::string lastScanURL() const;

    /// The cleanup log's file, for `CleanupLog`.
    std::string logURL() const;

    /// The settings, or the defaults on any failure, and what was found. Never throws. A symbolic link is followed;
    /// a folder, a FIFO or a device in place of the file is `unreadable` and never blocks. Before saving over a
    /// file that was `unreadable` or `undecodable`, call `setAsideUnreadableSettings()` once, so the user's file is
    /// kept rather than replaced by the defaults.
    LoadResult load() const;

    /// Writes settings.json through `writeJSON`. Throws `std::system_error`.
    void save(const AppSettings &settings) const;

    /// Moves whatever is at settings.json (a file, a link, a folder) to the first free name of
    /// "settings.json.unreadable", "settings.json.unreadable.2", ".3" … in the same folder, so the next save cannot
    /// destroy it; an earlier copy is never replaced. Nothing there is no error. Throws `std::system_error` when
    /// the move fails (`EEXIST` when all `maximumUnreadableSettingsCopies` names are taken); the caller should then
    /// not save over the file.
    void setAsideUnreadableSettings() const;

    /// Creates the target's folder with its missing parents, encodes `value` pretty-printed (keys sorted,
    /// indentation 2) and replaces `target` atomically (core/base/AtomicFile.h). Throws `std::system_error`: the folder
    /// or write error, EILSEQ for a string that is not valid UTF-8, EDOM for a number that is not finite. Nothing
    /// is written when the encoding fails.
    void writeJSON(const Json &value, const std::string &target) const;

    /// The cached scan, or absent when last-scan.json is missing, unreadable, undecodable or implausible. Artifacts
    /// whose rule is not in the catalog are then dropped (after the plausibility test; a project stays even when
    /// all its artifacts go). Never throws.
    std::optional<CachedScan> loadCachedScan() const;

    /// `loadCachedScan` with other caps, for tests of the caps themselves.
    std::optional<CachedScan> loadCachedScan(std::size_t maximumBytes, const JsonRead::Limits &limits) const;

    /// Writes last-scan.json through `writeJSON`. Throws `std::system_error`, or `std::length_error` with a text for
    /// the user, writing nothing, when the encoded scan would be larger than `maximumLastScanBytes` or hold more
    /// values than `lastScanJsonLimits` allows: the reader would refuse it.
    void saveCachedScan(const CachedScan &scan) const;

    /// `saveCachedScan` with other caps, for tests of the caps themselves.
    void saveCachedScan(const CachedScan &scan, std::size_t maximumBytes, const JsonRead::Limits &limits) const;
};

} // namespace quarnel
