/*
 * Picks and checks a per-user private folder for recordings, and creates files in it. path() tries
 * the runtime directory first and then the temporary folder, passing each to prepare(). prepare()
 * creates or inspects the folder and refuses it unless it is owned by this user, is a real
 * directory and has mode 0700. createFile() resolves the folder again on every call and then
 * creates the file exclusively. path() and createFile() leave the reason for a failure in m_error
 * and clear it on success.
 */
#include "platform/RecordingsFolder.h"

#include "base/ComponentLog.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quorvel {

namespace {
const ComponentLog& log() {
    static const ComponentLog instance("recordings", "RecordingsFolder: ");
    return instance;
}

QString systemError(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}
} // namespace

RecordingsFolder::Locations RecordingsFolder::systemLocations() {
    return {qEnvironmentVariable("XDG_RUNTIME_DIR"), QDir::tempPath()};
}

RecordingsFolder::RecordingsFolder(Locations locations)
    : m_locations(std::move(locations)) {}

std::optional<QString> RecordingsFolder::prepare(const QString& folder) {
    const QByteArray native = QFile::encodeName(folder);
    bool created = false;
    if (::mkdir(native.constData(), 0700) == 0) {
        created = true;
    } else if (errno != EEXIST) {
        m_error = QStringLiteral("could not create %1: %2").arg(folder, systemError(errno));
        return std::nullopt;
    }
    // The umask may have narrowed a folder we just made; widen it to exactly 0700 (ours, by mkdir).
    if (created && ::chmod(native.constData(), 0700) != 0) {
        m_error = QStringLiteral("could not set the mode of %1: %2").arg(folder, systemError(errno));
        return std::nullopt;
    }
    struct stat info {};
    // Uses lstat, not stat, so a link with the folder's name is seen as a link and refused by the
    // S_ISDIR check instead of being followed.
    if (::lstat(native.constData(), &info) != 0) {
        m_error = QStringLiteral("could not inspect %1: %2").arg(folder, systemError(errno));
        return std::nullopt;
    }
    if (!S_ISDIR(info.st_mode)) {
        m_error = QStringLiteral("%1 is not a real folder (a link or a file); refused").arg(folder);
        return std::nullopt;
    }
    if (info.st_uid != ::geteuid()) {
        m_error = QStringLiteral("%1 belongs to another user; refused").arg(folder);
        return std::nullopt;
    }
    // Compares all permission bits, including setuid, setgid and sticky, so 01700 or 0750 is
    // refused. The message pads the octal mode to four digits: 0750 is shown as "0750".
    if ((info.st_mode & 07777) != 0700) {
        m_error =
            QStringLiteral("%1 has mode %2, not 0700; refused")
                .arg(folder, QString::number(info.st_mode & 07777, 8).rightJustified(4, QLatin1Char('0')));
        return std::nullopt;
    }
    return folder;
}

std::optional<QString> RecordingsFolder::path() {
    QStringList reasons;
    const QString runtime = m_locations.runtimeDirectory;
    // An empty or relative runtime directory is skipped without recording a reason.
    if (!runtime.isEmpty() && QDir::isAbsolutePath(runtime)) {
        if (auto folder = prepare(QDir::cleanPath(runtime) + QStringLiteral("/quorvel"))) {
            m_error.clear();
            return folder;
        }
        reasons << m_error;
    }
    const QString temporary =
        m_locations.temporaryDirectory.isEmpty() ? QStringLiteral("/tmp") : m_locations.temporaryDirectory;
    // The uid suffix keeps users who share the temporary folder apart: uid 1000 gives
    // /tmp/quorvel-1000.
    if (auto folder = prepare(QDir::cleanPath(temporary) + QStringLiteral("/quorvel-") +
                              QString::number(::geteuid()))) {
        m_error.clear();
        return folder;
    }
    reasons << m_error;
    // When both places are refused, the reasons are joined so that errorString names each one.
    m_error = reasons.join(QStringLiteral("; "));
    log().error(QStringLiteral("no private folder for recordings: ") + m_error);
    return std::nullopt;
}

std::optional<QString> RecordingsFolder::createFile(const QString& fileName) {
    // Rejects names that would reach outside the folder or name the folder itself: any '/', '.'
    // and '..'.
    if (fileName.isEmpty() || fileName.contains(QLatin1Char('/')) || fileName == QLatin1String(".") ||
        fileName == QLatin1String("..")) {
        m_error = QStringLiteral("not a plain file name: %1").arg(fileName);
        log().error(m_error);
        return std::nullopt;
    }
    const auto folder = path();
    if (!folder)
        return std::nullopt;
    const QString filePath = *folder + QLatin1Char('/') + fileName;
    // With O_CREAT, O_EXCL fails when the name already exists, even as a dangling link, so an
    // existing file is never reused or truncated.
    const int fd = ::open(QFile::encodeName(filePath).constData(),
                          O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        m_error = QStringLiteral("could not create %1: %2").arg(filePath, systemError(errno));
        log().error(m_error);
        return std::nullopt;
    }
    // The umask can only narrow 0600, but make the mode exact whatever it was.
    const bool modeSet = ::fchmod(fd, 0600) == 0;
    ::close(fd);
    if (!modeSet) {
        m_error = QStringLiteral("could not set the mode of %1: %2").arg(filePath, systemError(errno));
        ::unlink(QFile::encodeName(filePath).constData());
        log().error(m_error);
        return std::nullopt;
    }
    m_error.clear();
    return filePath;
}

std::optional<QString> RecordingsFolder::createRecordingFile() {
    return createFile(recordingFileName(QUuid::createUuid()));
}

QString RecordingsFolder::recordingFileName(const QUuid& id) {
    return QStringLiteral("quorvel_") + id.toString(QUuid::WithoutBraces).toUpper() + QStringLiteral(".m4a");
}

bool RecordingsFolder::isRecordingFileName(const QString& fileName) {
    // Accepts hex digits in either case, so names made by recordingFileName match, and so do
    // lower-case ones.
    static const QRegularExpression pattern(QStringLiteral(
        "^quorvel_[0-9A-Fa-f]{8}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{12}\\.m4a$"));
    return pattern.match(fileName).hasMatch();
}

} // namespace quorvel
