#pragma once

#include <string>
#include <string_view>
#include <sys/types.h>

namespace quarnel
{

/// Closes a descriptor and ignores whatever the close reports. For descriptors that were only read, or on paths
/// that already fail with a more telling error. A negative descriptor is ignored.
void closeQuietly(int fd);

/// Owns one open descriptor and closes it quietly when destroyed. A writer that must know whether its data reached
/// the file calls `closeChecked()` instead of relying on the destructor.
class FileDescriptor
{
public:
    FileDescriptor() = default;

    explicit FileDescriptor(int fd)
        : m_fd(fd)
    {
    }

    ~FileDescriptor() { closeQuietly(m_fd); }

    FileDescriptor(FileDescriptor &&other) noexcept
        : m_fd(other.release())
    {
    }

    FileDescriptor &operator=(FileDescriptor &&other) noexcept
    {
        if (this != &other) {
            closeQuietly(m_fd);
            m_fd = other.release();
        }
        return *this;
    }

    FileDescriptor(const FileDescriptor &) = delete;
    FileDescriptor &operator=(const FileDescriptor &) = delete;

    int get() const { return m_fd; }

    bool isOpen() const { return m_fd >= 0; }

    int release()
    {
        const int fd = m_fd;
        m_fd = -1;
        return fd;
    }

    /// Closes the descriptor and throws `std::system_error` when the close reports an error (EINTR excepted: the
    /// descriptor is released then and retrying could close another one). Does nothing when nothing is open.
    void closeChecked();

private:
    int m_fd = -1;
};

/// Small checked file primitives for the writers and readers of core. Every failure throws `std::system_error`
/// with the errno (EIO where the system gave none); `what` names the file in the exception's text.
namespace FileIO
{

/// Throws `std::system_error` with `code` (EIO for 0) and the text `action` + `subject`. Takes the pieces apart so
/// that a call like `throwError(errno, "open ", path)` reads errno before anything could change it.
[[noreturn]] void throwError(int code, std::string_view action, std::string_view subject = {});

/// Writes every byte, continuing after a short write and retrying after EINTR.
void writeAll(int fd, std::string_view bytes, const std::string &what);

/// Reads from the current offset to the end.
std::string readAll(int fd, const std::string &what);

/// Creates the absolute `path` and its missing parents with `mode`; existing folders are left as they are.
void makeDirectories(const std::string &path, mode_t mode);

} // namespace FileIO

} // namespace quarnel
