#include "app/model/HistoryModel.h"

#include "app/model/AppModelServices.h"
#include "app/model/TrackedField.h"
#include "core/base/UserFolders.h"
#include "core/store/SettingsStore.h"

#include <QMetaObject>

#include <algorithm>
#include <cerrno>
#include <string_view>
#include <unordered_set>
#include <utility>

namespace quarnel
{

namespace
{

std::optional<std::string> historyReadWarning(const HistorySnapshot &snapshot)
{
    if (snapshot.readError)
        return "The cleanup log couldn't be read (" + *snapshot.readError + "), so History may be missing items.";
    const std::int64_t lines = snapshot.unreadableLines;
    if (lines == 0)
        return std::nullopt;
    return "History skipped " + (lines == 1 ? std::string("1 line") : std::to_string(lines) + " lines")
        + " of the cleanup log it couldn't read. Items on those lines aren't listed.";
}

} // namespace

HistoryModel::HistoryModel(const ModelParts &parts)
    : m_parts(parts)
{
}

HistoryModel::~HistoryModel()
{
    finishPutBack();
    m_historySource.reset();
}

void HistoryModel::finishPutBack(std::chrono::steady_clock::time_point deadline)
{
    m_putBackWorker.finishBy(deadline);
}

void HistoryModel::setLogWriteWarning(std::optional<std::string> warning)
{
    if (assignChanged(m_logWriteWarning, std::move(warning)))
        emit logWriteWarningChanged();
}

void HistoryModel::setDismissedLogReadWarning(std::optional<std::string> warning)
{
    if (assignChanged(m_dismissedLogReadWarning, std::move(warning)))
        emit dismissedLogReadWarningChanged();
}

void HistoryModel::start()
{
    m_historySource = std::make_unique<HistorySource>(m_parts.store->logURL(), [this](HistorySnapshot snapshot) {
        // From the source's thread; with the model as the context, news still queued when it goes are dropped.
        QMetaObject::invokeMethod(
            this,
            [this, snapshot = std::move(snapshot)]() mutable {
                applyHistory(std::move(snapshot));
            },
            Qt::QueuedConnection);
    });
    if (m_parts.services->loadHistoryInBackground)
        m_historyRequested = m_historySource->request(true);
    else
        applyHistory(m_historySource->passNow(true));
}

void HistoryModel::reloadHistory()
{
    m_historyRequested = m_historySource->request(true);
}

void HistoryModel::refreshTrashStates()
{
    m_historyRequested = m_historySource->request(false);
}

void HistoryModel::handleAppActivation()
{
    reloadHistory();
}

void HistoryModel::applyHistory(HistorySnapshot snapshot)
{
    m_historyAnswered = std::max(m_historyAnswered, snapshot.answers);
    if (snapshot.pass <= m_historyPass)
        return;
    m_historyPass = snapshot.pass;

    // The source hands over the pointer it handed over before when nothing changed.
    const auto differs = [](const auto &shown, const auto &next) {
        return shown != next && !(shown->empty() && next->empty());
    };
    const bool historyDiffers = differs(m_history, snapshot.records);
    const bool statesDiffer = differs(m_historyStates, snapshot.states);
    std::optional<std::string> warning = historyReadWarning(snapshot);
    const bool bytesDiffer = m_bytesInTrash != snapshot.bytesInTrash;
    const bool warningDiffers = m_logReadWarning != warning;

    // Everything is stored before any reader hears of one, so a reader never sees history, states and bytes disagree.
    m_history = std::move(snapshot.records);
    m_historyStates = std::move(snapshot.states);
    m_bytesInTrash = snapshot.bytesInTrash;
    m_logReadWarning = std::move(warning);
    if (historyDiffers)
        emit historyChanged();
    if (statesDiffer)
        emit historyStatesChanged();
    if (bytesDiffer)
        emit bytesInTrashChanged();
    if (warningDiffers)
        emit logReadWarningChanged();
}

void HistoryModel::putBack(const std::vector<CleanupRecord> &records)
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
    m_putBackWorker.start(
        [this, records = std::move(inTrash), folders = std::move(folders)](LeavableThread::Gate &gate) {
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
            // The model only through the gate: a Put Back left behind on quitting reaches none of it.
            gate.reach([&] {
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
        });
}

void HistoryModel::takePutBackRun()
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

std::vector<CleanupRecord> HistoryModel::historyRecordsForReport(const CleanupReport &report) const
{
    StringSet trashPaths;
    for (const CleanupOutcome &outcome : report.outcomes) {
        if (outcome.status.kind == CleanupOutcome::Status::Kind::trashed && outcome.status.trashPath)
            trashPaths.insert(*outcome.status.trashPath);
    }
    std::vector<CleanupRecord> records;
    if (trashPaths.empty())
        return records;
    for (const CleanupRecord &record : history()) {
        if (!record.nameTaken && record.entry.trashPath && trashPaths.contains(*record.entry.trashPath))
            records.push_back(record);
    }
    return records;
}

std::vector<QUrl> HistoryModel::trashURLs(const std::vector<CleanupRecord> &records)
{
    std::vector<QUrl> urls;
    for (const CleanupRecord &record : records) {
        if (record.entry.trashPath && record.state() == CleanupRecord::State::inTrash)
            urls.push_back(QUrl::fromLocalFile(QString::fromStdString(*record.entry.trashPath)));
    }
    return urls;
}

} // namespace quarnel
