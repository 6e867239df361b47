// quorvel-clipboard-keeper: keeps what the user had copied on the clipboard after Quorvel quits.
// Quorvel starts it at quit, when it holds the user's clipboard contents and no clipboard manager
// runs to take them: the contents come on standard input, the keeper takes the clipboard, says so
// with one byte on standard output, and serves them until another program takes the clipboard.
#include "platform/x11/X11ClipboardKeeper.h"

#include <unistd.h>

int main() {
    std::vector<quorvel::X11ClipboardKeeper::Target> targets;
    if (!quorvel::X11ClipboardKeeper::readHandOver(STDIN_FILENO, targets))
        return 2;
    ::close(STDIN_FILENO);
    return quorvel::X11ClipboardKeeper::serve(targets, STDOUT_FILENO);
}
