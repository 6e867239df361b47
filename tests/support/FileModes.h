#pragma once

#include <QFile>
#include <QString>

#include <sys/stat.h>

namespace quorvel::test {

/// Sets the process umask for a scope: files are made as on a system whose default lets every
/// local account read them (022).
class ScopedUmask {
public:
    explicit ScopedUmask(mode_t mask = 022)
        : m_previous(::umask(mask)) {}
    ~ScopedUmask() { ::umask(m_previous); }
    ScopedUmask(const ScopedUmask&) = delete;
    ScopedUmask& operator=(const ScopedUmask&) = delete;

private:
    mode_t m_previous;
};

/// The permission bits of `path` itself (a link is not followed); -1 when it does not exist.
inline int modeOf(const QString& path) {
    struct stat info {};
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
        return -1;
    return static_cast<int>(info.st_mode & 07777);
}

/// Makes `path` a folder or file of mode `mode` whatever the umask.
inline bool setMode(const QString& path, int mode) {
    return ::chmod(QFile::encodeName(path).constData(), static_cast<mode_t>(mode)) == 0;
}

} // namespace quorvel::test
