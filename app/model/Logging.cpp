/*
 * Keeps the latest log lines in memory while Qt's normal output carries on. Once `install` has put
 * `keepAndPass` in Qt's handler slot, a message is turned into one line of text, added to a
 * bounded queue and then handed to the handler that was there before. `lines` copies the queue
 * out. The queue, the earlier handler and the installed flag sit in one shared state behind one
 * mutex.
 */
#include "app/model/Logging.h"

#include <QString>

#include <deque>
#include <mutex>

namespace quarnel
{

// Debug messages stay off unless QT_LOGGING_RULES turns them on.
Q_LOGGING_CATEGORY(logScan, "quarnel.scan", QtInfoMsg)
Q_LOGGING_CATEGORY(logCleanup, "quarnel.cleanup", QtInfoMsg)
Q_LOGGING_CATEGORY(logStore, "quarnel.store", QtInfoMsg)
Q_LOGGING_CATEGORY(logModel, "quarnel.model", QtInfoMsg)
Q_LOGGING_CATEGORY(logWindows, "quarnel.windows", QtInfoMsg)

namespace
{

struct Kept {
    std::mutex mutex;
    std::deque<std::string> lines;
    QtMessageHandler next = nullptr;
    bool installed = false;
};

// Never destroyed: a thread left behind may still log while the process ends.
Kept &kept()
{
    static Kept *const instance = new Kept;
    return *instance;
}

const char *typeName(QtMsgType type)
{
    switch (type) {
    case QtDebugMsg:
        return "debug";
    case QtInfoMsg:
        return "info";
    case QtWarningMsg:
        return "warning";
    case QtCriticalMsg:
        return "critical";
    case QtFatalMsg:
        return "fatal";
    }
    return "message";
}

std::string lineOf(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    // `simplified` turns line breaks into single spaces, so a message stays one line.
    std::string text = message.simplified().toStdString();
    if (text.size() > RecentLog::longestLine) {
        // Back to the start of a character, so that none is split.
        std::size_t length = RecentLog::longestLine;
        // `text[length]` is the first byte cut off. With a three-byte character at bytes 199 to
        // 201, byte 200 continues it and byte 199 starts it, so 199 bytes are kept.
        while (length > 0 && (static_cast<unsigned char>(text[length]) & 0xc0) == 0x80)
            --length;
        text = text.substr(0, length) + "\u2026";
    }
    const char *category = context.category ? context.category : "default";
    return std::string(category) + ": " + typeName(type) + ": " + text;
}

void keepAndPass(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    Kept &state = kept();
    QtMessageHandler next = nullptr;
    {
        std::string line = lineOf(type, context, message);
        const std::lock_guard lock(state.mutex);
        if (state.lines.size() == RecentLog::capacity)
            state.lines.pop_front();
        state.lines.push_back(std::move(line));
        next = state.next;
    }
    // Called after the lock is released, so slow output does not hold up other threads that log or
    // read the lines.
    if (next)
        next(type, context, message);
}

} // namespace

void RecentLog::install()
{
    Kept &state = kept();
    {
        const std::lock_guard lock(state.mutex);
        if (state.installed)
            return;
        // Set before the handler goes in: a second installation would make `keepAndPass` its own
        // `next` and recurse without end.
        state.installed = true;
    }
    // Qt answers its own default handler when none was installed before.
    const QtMessageHandler previous = qInstallMessageHandler(keepAndPass);
    const std::lock_guard lock(state.mutex);
    state.next = previous;
}

std::vector<std::string> RecentLog::lines()
{
    Kept &state = kept();
    const std::lock_guard lock(state.mutex);
    return {state.lines.begin(), state.lines.end()};
}

} // namespace quarnel
