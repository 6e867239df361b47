#pragma once

#include "platform/x11/SelectionReader.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QList>
#include <QPair>
#include <QString>

#include <chrono>
#include <memory>
#include <optional>

namespace quorvel {

class ClipboardKeeper;
class ClipboardQueue;

/// What the clipboard held at one moment: every format with its data, read at snapshot time, so
/// contents an owner would provide lazily are captured.
struct ClipboardSnapshot {
    /// False when nothing owned the clipboard (restoring then leaves it empty).
    bool hasContents = false;
    /// MIME formats and their data: those a restore can offer again, in reading order.
    QList<QPair<QString, QByteArray>> formats;
    /// `ClipboardManager::changeCount()` when the snapshot was taken.
    quint64 changeCount = 0;
    /// False when a bound ended the snapshot with formats unread. Restoring such a snapshot would
    /// give the user back less than they copied: callers then leave the clipboard alone.
    bool complete = true;
};

/// Which contents the clipboard held at one moment, to tell later whether anyone has replaced
/// them since.
struct ClipboardMark {
    quint64 changeCount = 0;
    /// The owning window as the display server saw it; 0 when unknown.
    quint64 ownerWindow = 0;
};

/// Takes and restores snapshots of the system clipboard, and puts our own text on it.
///
/// Keeps no clipboard state of its own; each user has an instance. Main thread. A foreign owner is
/// read on a worker thread with its own display connection, within the snapshot bounds (an answer
/// time-out, a total time-out and a byte limit), so an owner that never answers delays a snapshot
/// by at most the bounds and never freezes the application. Managers built on the same
/// `ClipboardQueue` line up their users' clipboard sequences (see `queue()`). `reader` may be null
/// where only this process's clipboard is visible (tests on the offscreen platform); it and
/// `queue` must outlive every pending call.
class ClipboardManager {
public:
    struct Options {
        /// The longest wait for any one answer of the owner during a snapshot.
        std::chrono::milliseconds snapshotAnswerTimeout{1000};
        /// The longest a snapshot takes, however steadily the owner answers.
        std::chrono::milliseconds snapshotTimeout{5000};
        /// The most a snapshot holds, all formats together.
        qint64 snapshotMaxBytes = qint64(128) << 20;
        std::chrono::milliseconds textReadTimeout{500};
        static Options defaults() { return {}; }
    };

    /// The format that asks clipboard history managers not to keep an entry, and its value.
    static constexpr const char* passwordManagerHintFormat = "x-kde-passwordManagerHint";
    static constexpr const char* passwordManagerHintValue = "secret";

    /// `queue` null gives the manager a queue of its own.
    explicit ClipboardManager(SelectionReader* reader, ClipboardQueue* queue = nullptr,
                              Options options = Options::defaults());
    ~ClipboardManager();

    /// The line every multi-step use of this clipboard waits in (`ClipboardQueue`).
    ClipboardQueue& queue() const { return *m_queue; }

    /// Each call works on the clipboard unless told to work on the PRIMARY selection, which the
    /// inserter also takes for terminals that paste from it.
    using Selection = SelectionReader::Selection;

    QCoro::Task<ClipboardSnapshot> saveClipboard(Selection selection = Selection::clipboard);
    /// Puts the snapshot's formats back; an empty snapshot clears the clipboard. This process
    /// owns the clipboard afterwards (X11 has no other way to hand contents back).
    void restoreClipboard(const ClipboardSnapshot& snapshot, Selection selection = Selection::clipboard);
    /// Restores only while the clipboard still holds the contents `current` marked; returns
    /// whether it did. Contents someone copied after the mark are newer than the snapshot and stay.
    bool restoreClipboard(const ClipboardSnapshot& snapshot, const ClipboardMark& current,
                          Selection selection = Selection::clipboard);

    /// Puts `text` on the clipboard as plain text, marked for history managers as not to keep.
    void setText(const QString& text, Selection selection = Selection::clipboard);
    /// The clipboard's plain text; nothing without an owner, a text format or an answer in time.
    QCoro::Task<std::optional<QString>> text();

    /// Marks what the clipboard holds now.
    ClipboardMark mark(Selection selection = Selection::clipboard) const;
    /// Whether the clipboard still holds what `mark` saw: no change seen by the event loop, and
    /// (when the display server can be asked) the same owning window.
    bool stillHolds(const ClipboardMark& mark, Selection selection = Selection::clipboard) const;

    /// At quit: when this process still owns contents of the user's that a restore put back on
    /// the clipboard (nobody copied since, and they are not our own text) and no clipboard manager
    /// runs to take them, hands them to `keeper`, so the user's clipboard outlives us. Returns
    /// whether the keeper took them. `keeper` may be null.
    bool keepRestoredContents(ClipboardKeeper* keeper) const;

    /// Grows by one each time the clipboard (or the PRIMARY selection) gets new contents, ours or
    /// another application's, as seen by the application's event loop. Word of an earlier owner
    /// quitting, heard while what this process put there since still stands, is no change.
    static quint64 changeCount(Selection selection = Selection::clipboard);

private:
    bool readsForeignOwner(Selection selection) const;

    SelectionReader* m_reader;
    std::unique_ptr<ClipboardQueue> m_ownQueue;
    ClipboardQueue* m_queue;
    Options m_options;
};

} // namespace quorvel
