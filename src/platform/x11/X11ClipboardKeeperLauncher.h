#pragma once

#include "platform/x11/ClipboardKeeper.h"

#include <chrono>

namespace quorvel {

/// ClipboardKeeper for X11: starts the keeper program ("quorvel-clipboard-keeper", installed beside
/// the program's binary) with posix_spawn, so no code of ours runs in a child of this
/// multithreaded process, in a session of its own so it outlives us. The contents go through an
/// anonymous memory file (memfd, never in the file system) as its standard input, never on its
/// command line; it says on a pipe when it owns the clipboard.
class X11ClipboardKeeperLauncher final : public ClipboardKeeper {
public:
    /// The keeper program beside the running binary.
    static QString defaultProgram();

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
