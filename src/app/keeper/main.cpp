// quorvel-clipboard-keeper: keeps what the user had copied on the clipboard after Quorvel quits.
// Quorvel starts it at quit, when it holds the user's clipboard contents and no clipboard manager
// runs to take them: the contents come as an anonymous memory file on standard input, which the
// keeper maps and serves from without copying; it takes the clipboard, says so with one byte on
// standard output, and serves until another program takes the clipboard.
#include "platform/x11/X11ClipboardKeeper.h"

#include <csignal>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

int main() {
    // The program may have stopped waiting and closed the pipe of the ready byte; a keeper that
    // holds the clipboard must not die of writing it.
    std::signal(SIGPIPE, SIG_IGN);
    struct stat contents {};
    if (::fstat(STDIN_FILENO, &contents) != 0 || contents.st_size <= 0)
        return 2;
    const auto size = std::size_t(contents.st_size);
    void* mapped = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, STDIN_FILENO, 0);
    if (mapped == MAP_FAILED)
        return 2;
    ::close(STDIN_FILENO);
    quorvel::ClipboardHandOver handOver;
    if (!quorvel::ClipboardHandOver::parse(static_cast<const char*>(mapped), size, handOver))
        return 2;
    return quorvel::X11ClipboardKeeper::serve(handOver, STDOUT_FILENO);
}
