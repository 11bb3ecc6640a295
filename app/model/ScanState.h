#pragma once

#include "core/scan/ScanEvent.h"

#include <optional>
#include <utility>

namespace quarnel
{

/// Whether a scan runs, with its latest applied progress.
struct ScanState {
    enum class Kind {
        scanning,
        idle,
    };

    Kind kind = Kind::idle;
    /// While scanning: absent until the first progress has been applied. Never set while idle.
    std::optional<ScanProgress> progress;

    static ScanState idle() { return ScanState(); }

    static ScanState scanning(std::optional<ScanProgress> progress = std::nullopt)
    {
        return ScanState{Kind::scanning, std::move(progress)};
    }

    bool isIdle() const { return kind == Kind::idle; }

    bool isScanning() const { return kind == Kind::scanning; }

    /// Both idle, or both scanning with both progresses absent or equal.
    bool operator==(const ScanState &other) const
    {
        return kind == other.kind && (kind == Kind::idle || progress == other.progress);
    }
};

} // namespace quarnel
