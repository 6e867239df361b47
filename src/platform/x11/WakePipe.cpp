#include "platform/x11/WakePipe.h"

#include <fcntl.h>
#include <unistd.h>

namespace quorvel {

WakePipe::WakePipe() {
    // Non-blocking both ways: a sender never waits on a full pipe, and `take` never waits.
    if (pipe2(m_fds, O_NONBLOCK | O_CLOEXEC) != 0)
        m_fds[0] = m_fds[1] = -1;
}

WakePipe::~WakePipe() {
    for (const int fd : m_fds) {
        if (fd >= 0)
            close(fd);
    }
}

void WakePipe::send(char byte) {
    if (m_fds[1] >= 0)
        (void)!write(m_fds[1], &byte, 1);
}

std::string WakePipe::take() {
    std::string out;
    char bytes[64];
    ssize_t count = 0;
    while (m_fds[0] >= 0 && (count = read(m_fds[0], bytes, sizeof bytes)) > 0)
        out.append(bytes, static_cast<size_t>(count));
    return out;
}

} // namespace quorvel
