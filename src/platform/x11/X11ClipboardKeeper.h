#pragma once

#include <string>
#include <vector>

namespace quorvel {

/// Serves clipboard contents handed over by a program that is quitting, in a process of its own,
/// until another program takes the clipboard, as X11 clipboard tools do. Plain Xlib, no Qt and no
/// threads: it runs in the small keeper program, never inside the application.
///
///     std::vector<X11ClipboardKeeper::Target> targets;
///     if (!X11ClipboardKeeper::readHandOver(STDIN_FILENO, targets)) return 2;
///     return X11ClipboardKeeper::serve(targets, STDOUT_FILENO);
///
/// The hand-over is a stream: "QVKEEP1\n", then for each target its name's length in decimal and
/// "\n", the name, the data's length in decimal and "\n", the data.
class X11ClipboardKeeper {
public:
    /// One X selection target ("UTF8_STRING", "image/png") and the bytes it is served with.
    struct Target {
        std::string name;
        std::string data;
    };

    /// The hand-over stream for `targets`.
    static std::string encodeHandOver(const std::vector<Target>& targets);
    /// Reads a whole hand-over stream from `fd` into `targets`; false when it is malformed,
    /// truncated or holds no target.
    static bool readHandOver(int fd, std::vector<Target>& targets);

    /// Takes the CLIPBOARD selection of the display in $DISPLAY, writes one byte to `readyFd` (and
    /// closes it) once it owns it, then answers requests for `targets` (with TARGETS and
    /// TIMESTAMP, and INCR transfers for data larger than a request) until another client takes
    /// the selection. Returns the exit status: 0 after losing the selection, 1 when the display
    /// cannot be opened or the selection not taken.
    static int serve(const std::vector<Target>& targets, int readyFd);
};

} // namespace quorvel
