#include "app/model/AppModel.h"
#include "core/base/UserFolders.h"

#include <QMetaObject>

#include <cerrno>
#include <string_view>
#include <unordered_set>
#include <utility>

namespace quarnel
{

void AppModel::putBack(const std::vector<CleanupRecord> &records)
{
    if (m_isPuttingBack)
        return;
    // The states are the history thread's last look at the Trash: nothing here touches the disk, and the worker
    // checks each item again before it moves it.
    std::unordered_set<std::string_view> wanted;
    for (const CleanupRecord &record : records)
        wanted.insert(record.id);
    std::vector<CleanupRecord> inTrash;
    const std::vector<CleanupRecord> &known = history();
    const std::vector<CleanupRecord::State> &states = historyStates();
    for (std::size_t i = 0; i < known.size() && i < states.size() && !wanted.empty(); ++i) {
        if (states[i] == CleanupRecord::State::inTrash && wanted.erase(known[i].id) > 0)
            inTrash.push_back(known[i]);
    }
    if (inTrash.empty())
        return;
    m_isPuttingBack = true;
    emit isPuttingBackChanged();

    // Read here, on the GUI thread: the worker never reads the environment.
    UserFolders folders = UserFolders::current();
    m_putBackRun.reset();
    m_putBackWorker = std::jthread([this, records = std::move(inTrash), folders = std::move(folders)] {
        std::vector<PutBack::Outcome> outcomes;
        outcomes.reserve(records.size());
        for (const CleanupRecord &record : records) {
            try {
                outcomes.push_back(PutBack::putBack(record, folders));
            } catch (...) {
                // Out of memory at worst: the item was left where it was.
                outcomes.push_back(
                    PutBack::Outcome{PutBack::Outcome::Status::failed, record.entry.originalPath, ENOMEM});
            }
        }
        m_putBackRun = std::move(outcomes);
        try {
            QMetaObject::invokeMethod(
                this,
                [this] {
                    takePutBackRun();
                },
                Qt::QueuedConnection);
        } catch (...) {
            // Exceptions never leave the thread; the model's destruction joins it.
        }
    });
}

void AppModel::takePutBackRun()
{
    // The worker posted this as its last act.
    if (m_putBackWorker.joinable())
        m_putBackWorker.join();
    std::vector<PutBack::Outcome> outcomes =
        std::exchange(m_putBackRun, std::nullopt).value_or(std::vector<PutBack::Outcome>{});
    reloadHistory();
    m_putBackOutcomes = std::move(outcomes);
    m_isPuttingBack = false;
    emit putBackOutcomesChanged();
    emit isPuttingBackChanged();
}

} // namespace quarnel
