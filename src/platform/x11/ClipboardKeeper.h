#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

namespace quorvel {

/// Keeps clipboard contents alive after this program quits, where no clipboard manager would take
/// them: X11 selections live only as long as their owner.
///
///     if (!keeper->managerRuns())
///         keeper->keep({{"text/plain", bytes}});
///
/// Main thread; called at quit.
class ClipboardKeeper {
public:
    virtual ~ClipboardKeeper() = default;

    /// Whether a clipboard manager runs, which takes the clipboard from a quitting owner itself.
    virtual bool managerRuns() = 0;

    /// Hands `formats` (MIME formats and their data, as a clipboard snapshot holds them) to a
    /// process of their own that takes the clipboard and serves them until another program takes
    /// it. Returns once that process owns the clipboard (true), or failed to (false).
    virtual bool keep(const QList<QPair<QString, QByteArray>>& formats) = 0;
};

} // namespace quorvel
