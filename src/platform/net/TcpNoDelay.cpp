#include "platform/net/TcpNoDelay.h"

#include <cerrno>

#include <dlfcn.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

namespace {

using ConnectFunction = int (*)(int, const sockaddr*, socklen_t);

ConnectFunction nextConnect() {
    static const auto next = reinterpret_cast<ConnectFunction>(dlsym(RTLD_NEXT, "connect"));
    return next;
}

bool isStreamSocket(int socket) {
    int type = 0;
    socklen_t size = sizeof type;
    return getsockopt(socket, SOL_SOCKET, SO_TYPE, &type, &size) == 0 && type == SOCK_STREAM;
}

} // namespace

// The process's connect(): Qt's sockets (and every other library's) call it through the dynamic
// linker, which finds the program's definition first.
extern "C" __attribute__((visibility("default"))) int connect(int socket, const sockaddr* address,
                                                              socklen_t length) {
    if (address && (address->sa_family == AF_INET || address->sa_family == AF_INET6) &&
        isStreamSocket(socket)) {
        const int on = 1;
        // A failure only leaves the socket as it was.
        setsockopt(socket, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    }
    const ConnectFunction next = nextConnect();
    if (!next) {
        errno = ENOSYS;
        return -1;
    }
    return next(socket, address, length);
}

namespace quorvel {

void linkTcpNoDelay() {}

} // namespace quorvel
