#include "platform/PrivateFiles.h"

#include "base/ComponentLog.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quorvel {

namespace {
const ComponentLog& log() {
    static const ComponentLog instance("files", "PrivateFiles: ");
    return instance;
}

QString systemError(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

// Takes the group's and others' bits from `path` when it is ours and of the expected kind,
// through a descriptor opened without following a link. A link, something of another kind or
// another user's is left as it is; that counts as done (false only for a failed change).
bool tighten(const QString& path, bool folder) {
    const QByteArray native = QFile::encodeName(path);
    const int flags = O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY | (folder ? O_DIRECTORY : 0);
    const int fd = ::open(native.constData(), flags);
    if (fd < 0) {
        // ELOOP: a link, used as it is. ENOENT: nothing to tighten. ENOTDIR: not ours to judge.
        const int error = errno;
        const bool leftAsItIs = error == ELOOP || error == ENOENT || error == ENOTDIR;
        if (!leftAsItIs)
            log().warning(QStringLiteral("could not inspect %1: %2").arg(path, systemError(error)));
        return leftAsItIs;
    }
    struct stat info {};
    bool ok = true;
    if (::fstat(fd, &info) != 0) {
        log().warning(QStringLiteral("could not inspect %1: %2").arg(path, systemError(errno)));
        ok = false;
    } else if (info.st_uid == ::geteuid() && (folder ? S_ISDIR(info.st_mode) : S_ISREG(info.st_mode)) &&
               (info.st_mode & 077) != 0) {
        if (::fchmod(fd, info.st_mode & 0700) == 0) {
            log().info(QStringLiteral("%1 was open to other users; now only its owner's").arg(path));
        } else {
            log().warning(QStringLiteral("could not make %1 private: %2").arg(path, systemError(errno)));
            ok = false;
        }
    }
    ::close(fd);
    return ok;
}
} // namespace

bool PrivateFiles::makeFolder(const QString& folder, QString* error) {
    const QString path = QDir::cleanPath(folder);
    const QFileInfo info(path);
    const auto fail = [error](const QString& reason) {
        log().warning(reason);
        if (error)
            *error = reason;
        return false;
    };
    if (!QDir().mkpath(info.absolutePath()))
        return fail(QStringLiteral("could not create %1").arg(info.absolutePath()));
    const QByteArray native = QFile::encodeName(path);
    if (::mkdir(native.constData(), 0700) == 0) {
        // The umask can only narrow 0700, but make the mode exact whatever it was.
        if (::chmod(native.constData(), 0700) != 0)
            log().warning(QStringLiteral("could not set the mode of %1: %2").arg(path, systemError(errno)));
        return true;
    }
    if (errno != EEXIST)
        return fail(QStringLiteral("could not create %1: %2").arg(path, systemError(errno)));
    tighten(path, true);
    if (!QFileInfo(path).isDir())
        return fail(QStringLiteral("%1 is not a folder").arg(path));
    return true;
}

bool PrivateFiles::tightenFile(const QString& file) {
    return tighten(file, false);
}

int PrivateFiles::openForAppend(const QString& file) {
    const int fd = ::open(QFile::encodeName(file).constData(),
                          O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, 0600);
    return fd;
}

} // namespace quorvel
