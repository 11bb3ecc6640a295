#pragma once

#include "core/base/FileStat.h"
#include "core/base/Json.h"

// The JSON form of file identities and kinds.

namespace quarnel
{

Json toJson(const FileID &id);

Json toJson(FileKind kind);

/// Requires "device" and "inode" with whole numbers in range; other members are ignored.
Decoded<FileID> decodeFileID(const Json &json);

/// Throwing form for decoders that nest a FileID: throws `DecodeError`.
FileID fileIDFromJson(const Json &json);

} // namespace quarnel
