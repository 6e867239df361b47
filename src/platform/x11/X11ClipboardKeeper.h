#pragma once

#include "platform/x11/ClipboardHandOver.h"

#include <chrono>

namespace quorvel {

/// Serves clipboard contents handed over by a program that is quitting, in a process of its own,
/// until another program takes the clipboard, as X11 clipboard tools do. Plain Xlib, no Qt and no
/// threads: it runs in the small keeper program, never inside the application.
///
///     ClipboardHandOver handOver;
///     if (!ClipboardHandOver::parse(mapped, size, handOver)) return 2;
///     return X11ClipboardKeeper::serve(handOver, STDOUT_FILENO);
class X11ClipboardKeeper {
public:
    struct Options {
        /// How long a transfer in pieces may wait for its requestor to take the next piece before
        /// it is dropped (the requestor may have gone, or stopped reading).
        std::chrono::milliseconds transferTimeout{10000};
        static Options defaults() { return {}; }
    };

    /// Takes the CLIPBOARD selection of the display in $DISPLAY from the window that owned it for
    /// the handing program (`handOver.owner`), and only from it: a program that copied since
    /// keeps the clipboard. Writes one byte to `readyFd` (and closes it) once it owns it, then
    /// answers requests for the handed-over targets (with TARGETS, TIMESTAMP and MULTIPLE, and
    /// transfers in pieces for data larger than a request) until another client takes the
    /// selection. Returns the exit status: 0 after losing the selection, 1 when the display cannot
    /// be opened or the selection not taken.
    static int serve(const ClipboardHandOver& handOver, int readyFd, Options options = Options::defaults());
};

} // namespace quorvel
