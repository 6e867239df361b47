#pragma once

#include <string>

namespace quorvel {

/// Wakes a thread that waits in `poll()` on its X connection: another thread `send`s a byte, the
/// waiting thread polls `fd()` beside its connection and `take`s what came. Any thread.
class WakePipe {
public:
    WakePipe();
    ~WakePipe();
    WakePipe(const WakePipe&) = delete;
    WakePipe& operator=(const WakePipe&) = delete;

    /// False when no pipe could be made: nothing can be woken.
    bool isOpen() const { return m_fds[0] >= 0; }
    /// The end to poll for reading.
    int fd() const { return m_fds[0]; }
    void send(char byte);
    /// The bytes sent since the last call, without waiting; empty when none.
    std::string take();

private:
    int m_fds[2] = {-1, -1};
};

} // namespace quorvel
