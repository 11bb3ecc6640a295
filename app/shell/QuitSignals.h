#pragma once

#include <QObject>

#include <csignal>

class QSocketNotifier;

namespace quarnel
{

/// Turns SIGTERM, SIGINT and SIGHUP into `received` on the GUI thread, so that the application quits through its
/// normal path: windows close, a running cleanup finishes its items and their log lines, and the model is destroyed
/// as usual. The handler only writes the signal's number into a pipe (the one thing it may safely do); the event
/// loop reads it. Signals that arrive while the application is already shutting down are absorbed, so a second
/// Ctrl+C cannot cut a cleanup short. At most one instance may exist at a time; its destruction restores the
/// previous handlers, or ignores the signals from then on.
class QuitSignals : public QObject
{
    Q_OBJECT

public:
    /// What the signals do once the instance is gone.
    enum class Afterwards {
        previousHandlers,
        /// Ignored until the process ends: for a process whose exit status is decided, so that a signal arriving
        /// on its way out cannot end it with another one.
        ignored,
    };

    explicit QuitSignals(QObject *parent = nullptr);
    explicit QuitSignals(Afterwards afterwards, QObject *parent = nullptr);
    ~QuitSignals() override;

    /// False when the pipe could not be made; then no handler is installed.
    bool isActive() const { return m_readFD >= 0; }

signals:
    void received(int signalNumber);

private:
    void readPending();

    int m_readFD = -1;
    QSocketNotifier *m_notifier = nullptr;
    Afterwards m_afterwards = Afterwards::previousHandlers;
    struct sigaction m_previous[3] = {};
};

} // namespace quarnel
