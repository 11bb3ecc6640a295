#pragma once

#include "core/scan/DiskWaits.h"

#include <chrono>
#include <gtest/gtest.h>
#include <optional>
#include <thread>

namespace quarnel::test
{

/// Samples of reads that waited, as a cold cache gives them, until `waits` says the reads wait for the disk.
inline void primeAsWaiting(DiskWaits &waits)
{
    for (int i = 0; i < 16 * 64; ++i) {
        if (const std::optional<long> sample = waits.begin()) {
            std::this_thread::sleep_for(std::chrono::microseconds(100));
            waits.end(*sample);
        }
    }
    ASSERT_TRUE(waits.waiting());
}

} // namespace quarnel::test
