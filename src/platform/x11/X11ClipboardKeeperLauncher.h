#pragma once

#include "platform/x11/ClipboardKeeper.h"

#include <chrono>

namespace quorvel {

/// ClipboardKeeper for X11: starts the keeper program ("quorvel-clipboard-keeper", installed beside
/// the program's binary) with posix_spawn, so no code of ours runs in a child of this
/// multithreaded process, in a session of its own so it outlives us, with none of our descriptors
/// and "/" as its folder. The contents go, each piece of data once, through an anonymous memory
/// file (memfd, never in the file system) as its standard input, which it maps, never on its
/// command line; it says on a pipe when it owns the clipboard. It takes the clipboard only from
/// the window that owns it for us when `keep` is called, so a copy made meanwhile stays.
class X11ClipboardKeeperLauncher final : public ClipboardKeeper {
public:
    /// The keeper program beside the running binary.
    static QString defaultProgram();

    /// `readyTimeout` bounds the whole of `keep`, from writing the contents to the keeper owning
    /// the clipboard. A keeper not ready by then is left to finish: it still takes the clipboard,
    /// unless another program copied meanwhile.
    explicit X11ClipboardKeeperLauncher(QString program = defaultProgram(),
                                        std::chrono::milliseconds readyTimeout = std::chrono::seconds(2));

    /// A client owns the CLIPBOARD_MANAGER selection.
    bool managerRuns() override;
    bool keep(const QList<QPair<QString, QByteArray>>& formats) override;

private:
    QString m_program;
    std::chrono::milliseconds m_readyTimeout;
};

} // namespace quorvel
