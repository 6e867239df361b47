#include "platform/x11/X11ClipboardKeeperLauncher.h"

#include "base/ComponentLog.h"
#include "base/HelperProgram.h"
#include "platform/x11/ClipboardHandOver.h"

#include <QCoreApplication>

// After Qt: Xlib's macros clash with Qt's names.
#include "platform/x11/X11Support.h"

#include <X11/Xlib.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/mman.h>
#include <unistd.h>

namespace quorvel {

namespace {

const ComponentLog& log() {
    static const ComponentLog instance("clipboard", "ClipboardKeeper: ");
    return instance;
}

// The plain-text names X11 programs ask for; all are served from the one copy of the text.
constexpr const char* textTargets[] = {"UTF8_STRING", "text/plain;charset=utf-8", "text/plain", "TEXT"};

/// The hand-over's header and the pieces of data after it, each written once: plain text under
/// each of the names X11 programs ask for (and as Latin-1 STRING where it fits), every other
/// format under its own name, as Qt serves them.
struct HandOverLayout {
    std::vector<ClipboardHandOver::Entry> entries;
    QList<QByteArray> pieces;

    explicit HandOverLayout(const QList<QPair<QString, QByteArray>>& formats) {
        std::size_t offset = 0;
        for (const auto& [format, data] : formats) {
            if (format == QLatin1String("application/x-qt-image") || format.contains(u'\n'))
                continue;
            const auto add = [&](std::string name, ClipboardHandOver::Encoding encoding) {
                entries.push_back({std::move(name), offset, std::size_t(data.size()), encoding});
            };
            if (format == QLatin1String("text/plain")) {
                for (const char* name : textTargets)
                    add(name, ClipboardHandOver::Encoding::bytes);
                if (ClipboardHandOver::fitsLatin1(
                        std::string_view(data.constData(), std::size_t(data.size()))))
                    add("STRING", ClipboardHandOver::Encoding::latin1FromUtf8);
            } else {
                add(format.toStdString(), ClipboardHandOver::Encoding::bytes);
            }
            pieces.append(data);
            offset += std::size_t(data.size());
        }
    }
};

bool writeAll(int fd, const char* bytes, std::size_t size) {
    std::size_t written = 0;
    while (written < size) {
        const ssize_t n = ::write(fd, bytes + written, size - written);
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
    // One bound for the whole hand-over, writing the contents included.
    const auto deadline = std::chrono::steady_clock::now() + m_readyTimeout;
    const HandOverLayout layout(formats);
    if (layout.entries.empty())
        return false;
    // The keeper takes the clipboard only from the window that owns it for us now: whoever
    // copies from here on keeps it.
    std::uint64_t owner = None;
    if (const x11::DisplayPtr display = x11::openDisplay()) {
        owner = XGetSelectionOwner(display.get(), XInternAtom(display.get(), "CLIPBOARD", False));
        const qint64 ownerProcess = owner != None ? x11::clientProcessId(display.get(), owner) : 0;
        if (ownerProcess != 0 && ownerProcess != QCoreApplication::applicationPid())
            owner = None;
    }
    if (owner == None) {
        log().info(QStringLiteral("The clipboard is not ours any more; nothing to keep"));
        return false;
    }
    // The contents go in a memory file that has no name anywhere and ends with its last user.
    const std::string header = ClipboardHandOver::encodeHeader(owner, layout.entries);
    Fd contents{::memfd_create("quorvel-clipboard", MFD_CLOEXEC)};
    bool written = contents.fd >= 0 && writeAll(contents.fd, header.data(), header.size());
    for (const QByteArray& piece : layout.pieces)
        written = written && writeAll(contents.fd, piece.constData(), std::size_t(piece.size()));
    if (!written || ::lseek(contents.fd, 0, SEEK_SET) != 0) {
        log().error(QStringLiteral("Cannot write the contents for the keeper"));
        return false;
    }
    int readyPipe[2];
    if (::pipe2(readyPipe, O_CLOEXEC) != 0)
        return false;
    Fd readyRead{readyPipe[0]};
    Fd readyWrite{readyPipe[1]};

    // A session of its own (a signal to our group does not reach it), and nothing of ours but
    // what it needs: it may outlive us by hours.
    HelperProgram::Start start;
    start.program = m_program;
    start.input = contents.fd;
    start.output = readyWrite.fd;
    start.newSession = true;
    int spawned = 0;
    const pid_t pid = HelperProgram::spawn(start, &spawned);
    readyWrite.reset();
    contents.reset();
    if (spawned != 0) {
        log().error(
            QStringLiteral("Cannot start %1: %2").arg(m_program, QString::fromLocal8Bit(strerror(spawned))));
        return false;
    }

    // The ready byte, or the end of the pipe when the keeper found the clipboard taken by then.
    pollfd ready{readyRead.fd, POLLIN, 0};
    int polled = 0;
    do {
        const auto left =
            std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        polled = ::poll(&ready, 1, int(std::max<long long>(left.count(), 0)));
    } while (polled < 0 && errno == EINTR);
    char byte = 0;
    if (polled == 1 && ::read(readyRead.fd, &byte, 1) == 1) {
        log().info(QStringLiteral("Handed the clipboard to the keeper (pid %1)").arg(pid));
        return true;
    }
    if (polled == 0)
        // Not ended: it still takes the clipboard once up, unless another program copied by then.
        log().error(QStringLiteral("The keeper (pid %1) did not take the clipboard in time").arg(pid));
    else
        log().error(QStringLiteral("The keeper did not take the clipboard"));
    return false;
}

} // namespace quorvel
