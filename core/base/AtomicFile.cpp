#include "core/base/AtomicFile.h"

#include "core/base/FileIO.h"
#include "core/base/PathUtil.h"
#include "core/base/Uuid.h"

#include <cerrno>
#include <fcntl.h>
#include <stdio.h>
#include <system_error>
#include <unistd.h>

namespace quarnel::AtomicFile
{

namespace
{

using FileIO::throwError;

// Opens a temporary file next to `path` that did not exist before; "." + name + "." + UUID + ".tmp".
FileDescriptor createTemporary(const std::string &path, mode_t mode, std::string &temporaryPath)
{
    std::string name = ".";
    name += PathUtil::lastComponent(path);
    name += '.';
    const std::string prefix = PathUtil::join(PathUtil::parent(path), name);
    for (int attempt = 0;; ++attempt) {
        temporaryPath = prefix + makeUUIDString() + ".tmp";
        FileDescriptor file(::open(temporaryPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode));
        if (file.isOpen())
            return file;
        // A name clash of random names means something is badly wrong; do not loop on it.
        if (errno != EEXIST || attempt == 8)
            throwError(errno, "create a temporary file for ", path);
    }
}

} // namespace

void write(const std::string &path, std::string_view bytes, mode_t mode)
{
    std::string temporaryPath;
    FileDescriptor file = createTemporary(path, mode, temporaryPath);
    try {
        FileIO::writeAll(file.get(), bytes, temporaryPath);
        // The data must be on the disk before the rename makes it the file; otherwise a crash could leave an empty
        // file under the old name.
        while (::fsync(file.get()) != 0) {
            if (errno != EINTR)
                throwError(errno, "fsync ", temporaryPath);
        }
        file.closeChecked();
        if (::rename(temporaryPath.c_str(), path.c_str()) != 0)
            throwError(errno, "rename to ", path);
    } catch (...) {
        file = FileDescriptor();
        ::unlink(temporaryPath.c_str());
        throw;
    }

    // Makes the rename itself durable. The new file is in place whatever this reports, so a failure here is no
    // failure of the write.
    FileDescriptor folder(::open(PathUtil::parent(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folder.isOpen())
        ::fsync(folder.get());
}

} // namespace quarnel::AtomicFile
