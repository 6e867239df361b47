#pragma once

namespace quorvel {

/// Every outgoing TCP connection of this process sends what is written at once (`TCP_NODELAY`).
///
/// Qt's HTTP client writes a request's head and body in separate pieces and never turns off
/// Nagle's algorithm, so the body waits for the server to acknowledge the head, which servers
/// delay by about 40 ms. Qt offers no way to reach the socket it makes, so this object file
/// defines the process's `connect()` (found before the C library's by the dynamic linker) and
/// sets the option on IPv4 and IPv6 stream sockets before passing the call on unchanged.
///
/// Does nothing; a call links the wrapper into the program (the shared HTTP client makes it).
void linkTcpNoDelay();

} // namespace quorvel
