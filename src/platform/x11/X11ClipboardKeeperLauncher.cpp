#include "platform/x11/X11ClipboardKeeperLauncher.h"

#include "base/ComponentLog.h"
#include "platform/x11/X11ClipboardKeeper.h"

#include <QCoreApplication>
#include <QFile>

// After Qt: Xlib's macros clash with Qt's names.
#include "platform/x11/X11Support.h"

#include <X11/Xlib.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/mman.h>
#include <unistd.h>

extern char** environ;

namespace quorvel {

namespace {

const ComponentLog& log() {
    static const ComponentLog instance("clipboard", "ClipboardKeeper: ");
    return instance;
}

// The X targets that serve a MIME format again, as Qt serves them: plain text under each of the
// names X11 programs ask for; every other format under its own name.
std::vector<X11ClipboardKeeper::Target> targetsOf(const QList<QPair<QString, QByteArray>>& formats) {
    std::vector<X11ClipboardKeeper::Target> targets;
    const auto add = [&targets](const char* name, const QByteArray& data) {
        targets.push_back({name, data.toStdString()});
    };
    for (const auto& [format, data] : formats) {
        if (format == QLatin1String("text/plain")) {
            for (const char* name : {"UTF8_STRING", "text/plain;charset=utf-8", "text/plain", "TEXT"})
                add(name, data);
            const QString text = QString::fromUtf8(data);
            if (std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() <= 0xFF; }))
                add("STRING", text.toLatin1());
        } else if (format != QLatin1String("application/x-qt-image")) {
            targets.push_back({format.toStdString(), data.toStdString()});
        }
    }
    return targets;
}

bool writeAll(int fd, const std::string& bytes) {
    std::size_t written = 0;
    while (written < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        written += std::size_t(n);
    }
    return true;
}

struct Fd {
    int fd = -1;
    ~Fd() { reset(); }
    void reset() {
        if (fd >= 0)
            ::close(fd);
        fd = -1;
    }
};

} // namespace

QString X11ClipboardKeeperLauncher::defaultProgram() {
    return QCoreApplication::applicationDirPath() + QStringLiteral("/quorvel-clipboard-keeper");
}

X11ClipboardKeeperLauncher::X11ClipboardKeeperLauncher(QString program,
                                                       std::chrono::milliseconds readyTimeout)
    : m_program(std::move(program))
    , m_readyTimeout(readyTimeout) {}

bool X11ClipboardKeeperLauncher::managerRuns() {
    const x11::DisplayPtr display = x11::openDisplay();
    return display &&
           XGetSelectionOwner(display.get(), XInternAtom(display.get(), "CLIPBOARD_MANAGER", False)) != None;
}

bool X11ClipboardKeeperLauncher::keep(const QList<QPair<QString, QByteArray>>& formats) {
    const std::vector<X11ClipboardKeeper::Target> targets = targetsOf(formats);
    if (targets.empty())
        return false;
    // The contents go in a memory file that has no name anywhere and ends with its last user.
    Fd contents{::memfd_create("quorvel-clipboard", MFD_CLOEXEC)};
    if (contents.fd < 0 || !writeAll(contents.fd, X11ClipboardKeeper::encodeHandOver(targets)) ||
        ::lseek(contents.fd, 0, SEEK_SET) != 0) {
        log().error(QStringLiteral("Cannot write the contents for the keeper"));
        return false;
    }
    int readyPipe[2];
    if (::pipe2(readyPipe, O_CLOEXEC) != 0)
        return false;
    Fd readyRead{readyPipe[0]};
    Fd readyWrite{readyPipe[1]};

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, contents.fd, STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, readyWrite.fd, STDOUT_FILENO);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    // A session of its own (a signal to our group does not reach it), every signal at its default
    // and none blocked, whatever this process set up for itself.
    sigset_t none;
    sigset_t all;
    sigemptyset(&none);
    sigfillset(&all);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &all);
    posix_spawnattr_setflags(&attributes,
                             POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    const QByteArray path = QFile::encodeName(m_program);
    char* argv[] = {const_cast<char*>(path.constData()), nullptr};
    pid_t pid = 0;
    const int spawned = ::posix_spawn(&pid, path.constData(), &actions, &attributes, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    readyWrite.reset();
    contents.reset();
    if (spawned != 0) {
        log().error(
            QStringLiteral("Cannot start %1: %2").arg(m_program, QString::fromLocal8Bit(strerror(spawned))));
        return false;
    }

    pollfd ready{readyRead.fd, POLLIN, 0};
    int polled = 0;
    while ((polled = ::poll(&ready, 1, int(m_readyTimeout.count()))) < 0 && errno == EINTR) {
    }
    char byte = 0;
    const bool owns = polled == 1 && ::read(readyRead.fd, &byte, 1) == 1;
    if (!owns)
        log().error(QStringLiteral("The keeper did not take the clipboard"));
    else
        log().info(QStringLiteral("Handed the clipboard to the keeper (pid %1)").arg(pid));
    return owns;
}

} // namespace quorvel
