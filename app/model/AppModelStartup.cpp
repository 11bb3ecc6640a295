#include "app/model/AppModel.h"

#include <QMetaObject>

#include <exception>
#include <utility>

namespace quarnel
{

void AppModel::loadLastScan()
{
    if (m_services.loadLastScanInBackground) {
        try {
            m_lastScanLoader = std::make_unique<LastScanLoader>(m_store, [this](LastScanLoader::Loaded loaded) {
                // From the loader's thread; with the model as the context, news still queued when it goes are
                // dropped.
                QMetaObject::invokeMethod(
                    this,
                    [this, loaded = std::move(loaded)]() mutable {
                        adoptLoadedScan(std::move(loaded));
                    },
                    Qt::QueuedConnection);
            });
            return;
        } catch (const std::exception &) {
            // No thread to be had: read it here, as without the loader.
        }
    }
    LastScanLoader::Loaded loaded;
    loaded.scan = m_store.loadCachedScan();
    if (loaded.scan) {
        setProjects(std::move(loaded.scan->projects));
        setLastScanDate(loaded.scan->date);
    }
}

void AppModel::adoptLoadedScan(LastScanLoader::Loaded loaded)
{
    m_lastScanLoader.reset(); // joins a thread that has handed over its last value
    if (loaded.scan) {
        // Only the model's own scans assign projects, and none starts while loading: the list is still empty.
        m_preparedSearchKeys = std::move(loaded.searchKeys);
        setProjects(std::move(loaded.scan->projects));
        m_preparedSearchKeys.clear();
        setLastScanDate(loaded.scan->date);
    }
    emit lastScanLoaded();
    if (std::exchange(m_scanAfterLoad, false))
        startScan();
}

} // namespace quarnel
