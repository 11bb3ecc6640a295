#pragma once

#include "core/base/Json.h"
#include "core/rules/Project.h"

// The JSON form of projects, artifacts and their sizes, as last-scan.json holds them.

namespace quarnel
{

/// "reclaimableBytes", "sharedBytes", "itemCount", all required when read.
Json toJson(const ArtifactSize &size);

/// "size" and "trackedFiles" only when present; "gitTrackingUnknown" always.
Json toJson(const Artifact &artifact);

/// Dates as seconds since 2001-01-01 UTC; "lastModified", "lastGitActivity" and "sourceBytesByEcosystem" only
/// when present; sets in declaration order.
Json toJson(const Project &project);

/// Decoders throwing `DecodeError`, for nesting. A member of the wrong type fails, optional members included;
/// absent or null optional members take their defaults; unknown members are ignored; strings that are not valid
/// UTF-8 fail.
ArtifactSize artifactSizeFromJson(const Json &json);

/// Requires "path", "ruleID", "markerDir", "fileID". A `ruleID` outside the catalog is accepted: dropping such
/// artifacts is the caller's choice.
Artifact artifactFromJson(const Json &json);

/// Requires "path", "scanRoot", "ecosystems", "isGitRepository", "sourceBytes", "artifacts"; an "ecosystems"
/// element that is no raw value fails, while unknown "unsupportedStacks" strings and unknown
/// "sourceBytesByEcosystem" names are dropped.
Project projectFromJson(const Json &json);

Decoded<ArtifactSize> decodeArtifactSize(const Json &json);

Decoded<Artifact> decodeArtifact(const Json &json);

Decoded<Project> decodeProject(const Json &json);

} // namespace quarnel
