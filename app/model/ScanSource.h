#pragma once

#include "core/scan/ScanConfiguration.h"
#include "core/scan/ScanEvent.h"

#include <memory>
#include <optional>
#include <string>

namespace quarnel
{

/// One running scan as the model consumes it: a blocking source of events that any thread may stop. The real one
/// wraps the scanner's stream; tests script their own.
class ScanSource
{
public:
    virtual ~ScanSource() = default;

    /// The next event, waiting for one; absent once the scan has ended: after `finished`, after an error (see
    /// `error()`) or after `cancel()`. Called by one consumer thread.
    virtual std::optional<ScanEvent> next() = 0;

    /// After `next()` answered absent: why the scan ended early; absent when it finished or was cancelled.
    virtual std::optional<std::string> error() const = 0;

    /// Stops the scan without waiting: `next()` answers absent at once, also while another thread waits in it.
    /// Callable from any thread.
    virtual void cancel() = 0;

    /// Starts the real scanner on `configuration` (it walks on threads of its own) and returns its events. Returns
    /// at once. Destroying the source cancels the scan and waits for its threads, so destroy it where waiting a
    /// moment does no harm.
    static std::unique_ptr<ScanSource> scanning(ScanConfiguration configuration);
};

} // namespace quarnel
