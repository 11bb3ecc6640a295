/*
 * Loads the cached scan and folds its project paths into search keys on one thread, then passes
 * both on in a single call.
 */
#include "app/model/LastScanLoader.h"

#include <utility>

namespace quarnel
{

LastScanLoader::LastScanLoader(SettingsStore store, Done done)
    : m_thread([store = std::move(store), done = std::move(done)] {
        done(load(store));
    })
{
}

LastScanLoader::Loaded LastScanLoader::load(const SettingsStore &store)
{
    Loaded loaded;
    loaded.scan = store.loadCachedScan();
    if (loaded.scan) {
        // One folder serves every path, as its constructor probes the locale's lower-casing of A
        // to Z; without a scan, the keys stay empty.
        const LocalizedText::CaseFolder folder;
        loaded.searchKeys.reserve(loaded.scan->projects.size());
        for (const Project &project : loaded.scan->projects)
            loaded.searchKeys.push_back(folder.fold(project.path));
    }
    return loaded;
}

} // namespace quarnel
