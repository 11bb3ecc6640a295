/*
 * Converts file identities and kinds to JSON and reads identities back, with one throwing reader
 * that decodeFileID wraps to report failure as a value.
 */
#include "core/base/FileStatJson.h"

namespace quarnel
{

Json toJson(const FileID &id)
{
    return Json{{"device", id.device}, {"inode", id.inode}};
}

Json toJson(FileKind kind)
{
    return std::string(rawValue(kind));
}

FileID fileIDFromJson(const Json &json)
{
    JsonRead::requireObject(json, "fileID");
    // The readers differ with the field types: an inode of 2^63 is accepted, a device of that size
    // is out of range.
    return FileID{JsonRead::int64(JsonRead::member(json, "device"), "fileID.device"),
        JsonRead::uint64(JsonRead::member(json, "inode"), "fileID.inode")};
}

Decoded<FileID> decodeFileID(const Json &json)
{
    return JsonRead::catching<FileID>([&] {
        return fileIDFromJson(json);
    });
}

} // namespace quarnel
