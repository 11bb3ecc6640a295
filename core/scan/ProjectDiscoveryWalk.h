#pragma once

#include "core/scan/ProjectDiscovery.h"

#include <optional>
#include <stop_token>

/// The walk of one root behind `ProjectDiscovery::run`: the folder and file steps and the state they share
/// (contexts, accumulators, claims). Each folder is opened below the root without following a link or crossing a
/// mount, listed once (getdents64) and each entry's status taken relative to it (statx).
namespace quarnel::ProjectDiscoveryWalk
{

/// What `ProjectDiscovery::run` answers, on the calling thread.
std::optional<ProjectDiscovery::Result> run(const ProjectDiscovery &discovery,
    const std::stop_token &stop,
    const ProjectDiscovery::ArtifactCallback &onArtifactFound);

} // namespace quarnel::ProjectDiscoveryWalk
