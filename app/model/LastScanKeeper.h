// What the cleanup flow, Put Back and the model's owner ask of the last scan.
#pragma once

#include "core/rules/Project.h"

#include <vector>

namespace quarnel
{

/// The last scan's saving side, given at construction to the parts that change the projects after a scan
/// (`ScansModel` is it). GUI thread only.
class LastScanKeeper
{
public:
    /// Saves the last scan's date with all projects to last-scan.json; nothing without a date. The file is
    /// encoded and written on the writer thread (unless the services say otherwise), a failure reported in the
    /// alert.
    virtual void persistLastScan() = 0;

    /// Finishes a snapshot still being copied at once (its write is still the writer's).
    virtual void finishLastScanCopy() = 0;

    /// After a cleanup that moved `moved`: removes every artifact with the path and file identity of a moved one
    /// from the projects (without saving) and from the running scan, so that none of that scan's later events
    /// brings one back. A later scan is not filtered. Does nothing for an empty list.
    virtual void forgetMovedArtifacts(const std::vector<Artifact> &moved) = 0;

protected:
    ~LastScanKeeper() = default;
};

} // namespace quarnel
