#include "app/model/AppModel.h"

#include <QMetaObject>

#include <algorithm>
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

void AppModel::startHistory()
{
    m_historySource = std::make_unique<HistorySource>(m_store.logURL(), [this](HistorySnapshot snapshot) {
        // From the source's thread; with the model as the context, news still queued when it goes are dropped.
        QMetaObject::invokeMethod(
            this,
            [this, snapshot = std::move(snapshot)]() mutable {
                applyHistory(std::move(snapshot));
            },
            Qt::QueuedConnection);
    });
    if (m_services.loadHistoryInBackground)
        m_historyRequested = m_historySource->request(true);
    else
        applyHistory(m_historySource->passNow(true));
}

void AppModel::reloadHistory()
{
    m_historyRequested = m_historySource->request(true);
}

void AppModel::refreshTrashStates()
{
    m_historyRequested = m_historySource->request(false);
}

void AppModel::handleAppActivation()
{
    reloadHistory();
}

void AppModel::applyHistory(HistorySnapshot snapshot)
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

} // namespace quarnel
