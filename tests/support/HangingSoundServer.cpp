#include "support/HangingSoundServer.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace quorvel::test {

namespace {

// The native protocol's framing: a packet starts with five big-endian 32-bit words, the first
// the length of its payload; a command's payload starts with its number, tagged as a 32-bit value.
constexpr int descriptorSize = 20;
constexpr char tagU32 = 'L';
constexpr quint32 commandAuth = 8;
constexpr quint32 commandSetClientName = 9;
// The client's offer of shared memory, in the high bits of the protocol version it authenticates
// with.
constexpr quint32 sharedMemoryFlags = 0x80000000u | 0x40000000u;

quint32 bigEndian32(const char* bytes) {
    quint32 value;
    std::memcpy(&value, bytes, sizeof value);
    return ntohl(value);
}

void setBigEndian32(char* bytes, quint32 value) {
    value = htonl(value);
    std::memcpy(bytes, &value, sizeof value);
}

bool fillAddress(sockaddr_un& address, const QByteArray& path) {
    address = {};
    address.sun_family = AF_UNIX;
    if (path.size() >= qsizetype(sizeof address.sun_path))
        return false;
    std::memcpy(address.sun_path, path.constData(), std::size_t(path.size()));
    return true;
}

int connectTo(const QByteArray& path) {
    sockaddr_un address;
    if (!fillAddress(address, path))
        return -1;
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd >= 0 && ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) < 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

bool sendAll(int fd, const char* data, qsizetype size) {
    while (size > 0) {
        const ssize_t sent = ::send(fd, data, std::size_t(size), MSG_NOSIGNAL);
        if (sent < 0 && errno == EINTR)
            continue;
        if (sent <= 0)
            return false;
        data += sent;
        size -= sent;
    }
    return true;
}

/// One client's connection, and (after a handshake relay) its own connection to the session's
/// server.
struct Link {
    int client = -1;
    int server = -1;
    // The start of a client's packet not yet whole.
    QByteArray pending;
    bool holding = false;
};

// Passes the client's whole packets on until its name has gone; from then on nothing.
bool relayHandshake(Link& link, const char* data, qsizetype size) {
    if (link.holding)
        return true;
    link.pending.append(data, size);
    while (link.pending.size() >= descriptorSize) {
        const qsizetype packetSize = descriptorSize + qsizetype(bigEndian32(link.pending.constData()));
        if (link.pending.size() < packetSize)
            break;
        char* payload = link.pending.data() + descriptorSize;
        const bool isCommand = packetSize >= descriptorSize + 5 && payload[0] == tagU32;
        const quint32 command = isCommand ? bigEndian32(payload + 1) : 0;
        // A relay passes bytes, not file descriptors: without the offer, the server never hands the
        // client a memory region through the socket, and everything travels in the stream.
        if (command == commandAuth && packetSize >= descriptorSize + 15 && payload[10] == tagU32)
            setBigEndian32(payload + 11, bigEndian32(payload + 11) & ~sharedMemoryFlags);
        const bool namesItself = command == commandSetClientName;
        if (!sendAll(link.server, link.pending.constData(), packetSize))
            return false;
        link.pending.remove(0, packetSize);
        if (namesItself) {
            link.holding = true;
            link.pending.clear();
            break;
        }
    }
    return true;
}

} // namespace

HangingSoundServer::HangingSoundServer(Hang hang)
    : m_hang(hang)
    , m_sessionServer(qgetenv("PULSE_SERVER")) {
    if (m_hang == Hang::afterHandshake && !m_sessionServer.startsWith("unix:")) {
        m_unavailable = QStringLiteral("needs the session's sound server at a Unix socket (PULSE_SERVER)");
        return;
    }
    const QByteArray path = m_dir.filePath(QStringLiteral("native")).toLocal8Bit();
    sockaddr_un address;
    if (!m_dir.isValid() || !fillAddress(address, path) || ::pipe2(m_wake, O_CLOEXEC) < 0) {
        m_unavailable = QStringLiteral("no socket folder");
        return;
    }
    const int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listener < 0 || ::bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address) < 0 ||
        ::listen(listener, 16) < 0) {
        m_unavailable = QStringLiteral("could not listen at %1: %2")
                            .arg(QString::fromLocal8Bit(path), QString::fromLocal8Bit(std::strerror(errno)));
        if (listener >= 0)
            ::close(listener);
        return;
    }
    m_listener = listener;
    qputenv("PULSE_SERVER", "unix:" + path);
    m_thread = std::thread([this] { serve(); });
}

HangingSoundServer::~HangingSoundServer() {
    if (m_thread.joinable()) {
        const char stop = 0;
        while (::write(m_wake[1], &stop, 1) < 0 && errno == EINTR) {
        }
        m_thread.join();
    }
    if (m_listener >= 0) {
        ::close(m_listener);
        if (m_sessionServer.isEmpty())
            qunsetenv("PULSE_SERVER");
        else
            qputenv("PULSE_SERVER", m_sessionServer);
    }
    for (int fd : m_wake) {
        if (fd >= 0)
            ::close(fd);
    }
}

void HangingSoundServer::serve() {
    const QByteArray sessionPath = m_sessionServer.mid(int(qstrlen("unix:")));
    std::vector<Link> links;
    std::vector<char> buffer(64 * 1024);
    for (;;) {
        std::vector<pollfd> watched{{m_wake[0], POLLIN, 0}, {m_listener, POLLIN, 0}};
        for (const Link& link : links) {
            watched.push_back({link.client, POLLIN, 0});
            // A negative descriptor is skipped by poll().
            watched.push_back({link.server, POLLIN, 0});
        }
        if (::poll(watched.data(), watched.size(), -1) < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        if (watched[0].revents)
            break;

        for (std::size_t i = 0; i < links.size(); ++i) {
            Link& link = links[i];
            bool open = true;
            // The client's bytes are read even while held, so its hang-up is noticed.
            if (watched[2 + 2 * i].revents) {
                const ssize_t got = ::recv(link.client, buffer.data(), buffer.size(), 0);
                open = got > 0 && (m_hang == Hang::atOnce || link.server < 0 ||
                                   relayHandshake(link, buffer.data(), qsizetype(got)));
            }
            if (open && watched[3 + 2 * i].revents) {
                const ssize_t got = ::recv(link.server, buffer.data(), buffer.size(), 0);
                open = got > 0 && sendAll(link.client, buffer.data(), qsizetype(got));
            }
            if (!open) {
                ::close(link.client);
                if (link.server >= 0)
                    ::close(link.server);
                link.client = -1;
            }
        }
        std::erase_if(links, [](const Link& link) { return link.client < 0; });

        if (watched[1].revents & POLLIN) {
            const int client = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
            if (client >= 0) {
                ++m_connections;
                Link link;
                link.client = client;
                // Without the session's server to relay to, the connection hangs from the start.
                if (m_hang == Hang::afterHandshake)
                    link.server = connectTo(sessionPath);
                links.push_back(std::move(link));
            }
        }
    }
    for (const Link& link : links) {
        ::close(link.client);
        if (link.server >= 0)
            ::close(link.server);
    }
}

} // namespace quorvel::test
