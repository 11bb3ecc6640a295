#pragma once

// The application's logging categories, one per subsystem, and the last lines logged, kept for problem reports.
// Quarnel logs only what went wrong (a worker left behind, a check that timed out, a write that failed); a run where
// all is well prints nothing.

#include <QLoggingCategory>

#include <cstddef>
#include <string>
#include <vector>

namespace quarnel
{

Q_DECLARE_LOGGING_CATEGORY(logScan) // quarnel.scan
Q_DECLARE_LOGGING_CATEGORY(logCleanup) // quarnel.cleanup
Q_DECLARE_LOGGING_CATEGORY(logStore) // quarnel.store
Q_DECLARE_LOGGING_CATEGORY(logModel) // quarnel.model
Q_DECLARE_LOGGING_CATEGORY(logWindows) // quarnel.windows

/// The last lines that went through Qt's logging, Qt's own included, oldest first: a message handler that keeps
/// them and hands every message on to the handler it replaced, so what reaches standard error stays the same.
namespace RecentLog
{

/// How many lines are kept; an older one makes room.
constexpr std::size_t capacity = 10;
/// A longer message is cut to this many bytes (at a character boundary) and "…".
constexpr std::size_t longestLine = 200;

/// Installs the handler, once per process; later calls do nothing. Any thread may log from then on.
void install();

/// The lines kept, each "<category>: <type>: <message>" ("quarnel.scan: warning: ..."), oldest first.
std::vector<std::string> lines();

} // namespace RecentLog

} // namespace quarnel
