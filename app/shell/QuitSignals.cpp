#include "app/shell/QuitSignals.h"

#include <QSocketNotifier>

#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace quarnel
{

namespace
{

constexpr int handledSignals[] = {SIGTERM, SIGINT, SIGHUP};

// The write end for the handler; -1 while no instance exists. A handler can reach nothing but globals.
std::atomic<int> signalWriteFD{-1};
static_assert(std::atomic<int>::is_always_lock_free);

extern "C" void onQuitSignal(int signalNumber)
{
    const int savedErrno = errno;
    const int fd = signalWriteFD.load(std::memory_order_relaxed);
    if (fd >= 0) {
        const unsigned char byte = static_cast<unsigned char>(signalNumber);
        // A full pipe already holds a request to quit: losing this byte loses nothing.
        [[maybe_unused]] const ssize_t written = ::write(fd, &byte, 1);
    }
    errno = savedErrno;
}

} // namespace

QuitSignals::QuitSignals(QObject *parent)
    : QuitSignals(Afterwards::previousHandlers, parent)
{
}

QuitSignals::QuitSignals(Afterwards afterwards, QObject *parent)
    : QObject(parent)
    , m_afterwards(afterwards)
{
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    m_readFD = fds[0];
    signalWriteFD.store(fds[1]);

    m_notifier = new QSocketNotifier(m_readFD, QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &QuitSignals::readPending);

    struct sigaction action = {};
    action.sa_handler = onQuitSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (size_t i = 0; i < std::size(handledSignals); ++i)
        ::sigaction(handledSignals[i], &action, &m_previous[i]);
}

QuitSignals::~QuitSignals()
{
    if (m_readFD < 0)
        return;
    // From the handler straight to the new disposition: no signal finds the default action in between.
    struct sigaction ignore = {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    for (size_t i = 0; i < std::size(handledSignals); ++i)
        ::sigaction(handledSignals[i], m_afterwards == Afterwards::ignored ? &ignore : &m_previous[i], nullptr);
    const int writeFD = signalWriteFD.exchange(-1);
    ::close(writeFD);
    delete m_notifier;
    ::close(m_readFD);
}

void QuitSignals::readPending()
{
    unsigned char bytes[64];
    ssize_t count;
    while ((count = ::read(m_readFD, bytes, sizeof bytes)) > 0) {
        for (ssize_t i = 0; i < count; ++i)
            emit received(bytes[i]);
    }
}

} // namespace quarnel
