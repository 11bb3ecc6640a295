#include "app/model/AppModel.h"
#include "core/base/UserFolders.h"

#include <QMetaObject>

#include <cerrno>
#include <utility>

namespace quarnel
{

void AppModel::putBack(const std::vector<CleanupRecord> &records)
{
    if (m_isPuttingBack)
        return;
    std::vector<CleanupRecord> inTrash;
    for (const CleanupRecord &record : records) {
        if (record.state() == CleanupRecord::State::inTrash)
            inTrash.push_back(record);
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
