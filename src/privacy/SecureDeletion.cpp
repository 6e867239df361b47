/*
 * Deletes a file after overwriting its contents with kernel random bytes. `secureDelete` first
 * checks the path with lstat. Only a regular file with content is opened without following links,
 * overwritten in place chunk by chunk, synced and closed; any item at the path is then unlinked.
 */
#include "privacy/SecureDeletion.h"

#include "privacy/SecureMemoryError.h"

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <system_error>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quorvel {

namespace {

// A 1 MiB chunk caps the buffer: a 2.5 MiB file takes writes of 1, 1 and 0.5 MiB, and a 4 KiB file
// gets a 4 KiB buffer.
constexpr std::size_t chunkSize = 1 << 20;

[[noreturn]] void throwErrno(int error, const char* action, const QString& path) {
    throw std::system_error(error, std::generic_category(),
                            std::string(action) + " " + QFile::encodeName(path).toStdString());
}

// Closes the descriptor when an exception leaves the scope; `release` hands over the last close so
// its error can be reported without closing twice.
class FileDescriptor {
public:
    explicit FileDescriptor(int fd)
        : m_fd(fd) {}
    ~FileDescriptor() {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int get() const { return m_fd; }
    int release() { return std::exchange(m_fd, -1); }

private:
    int m_fd;
};

void overwriteWithRandomBytes(const QByteArray& nativePath, const QString& path) {
    // No O_TRUNC: truncating would free the old blocks with the voice still in them and write
    // the random bytes elsewhere. O_NONBLOCK keeps a FIFO put in the file's place from hanging us.
    FileDescriptor fd(
        ::open(nativePath.constData(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (fd.get() < 0)
        throwErrno(errno, "cannot open for overwriting", path);
    struct stat info {};
    // Checked again on the opened descriptor, because the item at the path may have changed since
    // the lstat in `secureDelete`.
    if (::fstat(fd.get(), &info) != 0)
        throwErrno(errno, "cannot examine", path);
    if (!S_ISREG(info.st_mode) || info.st_size <= 0)
        return;

    const auto size = static_cast<std::size_t>(info.st_size);
    std::vector<std::byte> buffer(std::min(size, chunkSize));
    std::size_t offset = 0;
    while (offset < size) {
        const std::size_t length = std::min(buffer.size(), size - offset);
        fillRandomBytes(std::span(buffer.data(), length));
        std::size_t done = 0;
        // pwrite may write only part of the bytes; the loop resumes at `offset + done` and retries
        // when a signal interrupts it.
        while (done < length) {
            const ssize_t written =
                ::pwrite(fd.get(), buffer.data() + done, length - done, static_cast<off_t>(offset + done));
            if (written < 0) {
                if (errno == EINTR)
                    continue;
                throwErrno(errno, "cannot overwrite", path);
            }
            done += static_cast<std::size_t>(written);
        }
        offset += length;
    }
    // Syncs so the random bytes reach the disk before the name is unlinked.
    if (::fsync(fd.get()) != 0)
        throwErrno(errno, "cannot sync", path);
    if (::close(fd.release()) != 0)
        throwErrno(errno, "cannot close", path);
}

} // namespace

void fillRandomBytes(std::span<std::byte> buffer) {
    std::size_t filled = 0;
    while (filled < buffer.size()) {
        // getrandom may return fewer bytes than asked for or be interrupted; the loop continues
        // until the buffer is full.
        const ssize_t got = ::getrandom(buffer.data() + filled, buffer.size() - filled, 0);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            throw SecureMemoryError(SecureMemoryError::Kind::randomBytesGenerationFailed, errno);
        }
        filled += static_cast<std::size_t>(got);
    }
}

void secureDelete(const QString& path) {
    const QByteArray nativePath = QFile::encodeName(path);
    struct stat info {};
    if (::lstat(nativePath.constData(), &info) != 0) {
        // A missing path or a missing parent directory counts as already deleted.
        if (errno == ENOENT || errno == ENOTDIR)
            return;
        throwErrno(errno, "cannot examine", path);
    }
    // Symbolic links, other non-regular items and empty files are unlinked without an overwrite.
    if (S_ISREG(info.st_mode) && info.st_size > 0)
        overwriteWithRandomBytes(nativePath, path);
    if (::unlink(nativePath.constData()) != 0)
        throwErrno(errno, "cannot remove", path);
}

void secureDeleteQuietly(const QString& path) {
    // Catches every `std::exception`, which covers both `std::system_error` and
    // `SecureMemoryError`.
    try {
        secureDelete(path);
    } catch (const std::exception&) {
        // Left to the retention purge.
    }
}

} // namespace quorvel
