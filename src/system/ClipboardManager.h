#pragma once

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QList>
#include <QPair>
#include <QString>

#include <chrono>
#include <optional>

namespace quorvel {

class SelectionReader;

/// What the clipboard held at one moment: every format with its data, read at snapshot time, so
/// contents an owner would provide lazily are captured.
struct ClipboardSnapshot {
    /// False when nothing owned the clipboard (restoring then leaves it empty).
    bool hasContents = false;
    /// MIME formats and their data, in the owner's order.
    QList<QPair<QString, QByteArray>> formats;
    /// `ClipboardManager::changeCount()` when the snapshot was taken.
    quint64 changeCount = 0;
    /// False when the time budget ended the snapshot with formats unread (they are left out).
    bool complete = true;
};

/// Takes and restores snapshots of the system clipboard, and puts our own text on it.
///
/// Keeps no state of its own; each user has an instance. Main thread. A foreign owner is read on
/// a worker thread with its own display connection, in one time budget for all formats, so an
/// owner that never answers delays a snapshot by at most the budget and never freezes the
/// application. `reader` may be null where only this process's clipboard is visible (tests on
/// the offscreen platform); it must outlive every pending call.
class ClipboardManager {
public:
    struct Options {
        std::chrono::milliseconds snapshotBudget{1000};
        std::chrono::milliseconds textReadTimeout{500};
        static Options defaults() { return {}; }
    };

    /// The format that asks clipboard history managers not to keep an entry, and its value.
    static constexpr const char* passwordManagerHintFormat = "x-kde-passwordManagerHint";
    static constexpr const char* passwordManagerHintValue = "secret";

    explicit ClipboardManager(SelectionReader* reader, Options options = Options::defaults());

    QCoro::Task<ClipboardSnapshot> saveClipboard();
    /// Puts the snapshot's formats back; an empty snapshot clears the clipboard. This process
    /// owns the clipboard afterwards (X11 has no other way to hand contents back).
    void restoreClipboard(const ClipboardSnapshot& snapshot);

    /// Puts `text` on the clipboard as plain text, marked for history managers as not to keep.
    void setText(const QString& text);
    /// The clipboard's plain text; nothing without an owner, a text format or an answer in time.
    QCoro::Task<std::optional<QString>> text();

    /// Grows by one each time the clipboard gets new contents (ours or another application's),
    /// as seen by the application's event loop.
    static quint64 changeCount();

private:
    bool readsForeignOwner() const;

    SelectionReader* m_reader;
    Options m_options;
};

} // namespace quorvel
