#pragma once

#include "base/CancelToken.h"
#include "base/Clock.h"
#include "system/ClipboardManager.h"
#include "system/WayWait.h"

#include "platform/x11/KeySynthesizer.h"
#include "platform/x11/SelectionReader.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <chrono>
#include <functional>
#include <optional>

namespace quorvel {

class FrontWindowReader;

/// Reads the text the user has selected in the application in front, and selects text that was
/// just typed there.
///
/// Callers try `readViaAccessibility()` first and await `readViaClipboard()` only when it gives
/// nothing. Main thread; the collaborators must outlive the reader.
class SelectedTextReader {
public:
    struct Options {
        std::chrono::milliseconds primaryReadTimeout{500};
        std::chrono::milliseconds copyWait{150};
        /// How long `selectBeforeCaret` waits for the application to show the selection, counted
        /// anew while the application is still busy with the keys or its selection still grows.
        std::chrono::milliseconds selectionWait{1500};
        /// The longest `selectBeforeCaret` waits for the selection in all.
        std::chrono::milliseconds selectionLongestWait{5000};
        std::chrono::milliseconds selectionPoll{20};
        /// How the selection keys wait for the way to the window in front, as typed text does.
        WayWait way;
        static Options defaults() { return {}; }
    };

    /// How `selectBeforeCaret` ended.
    enum class Selecting {
        selected, ///< the selection holds exactly the text
        notShown, ///< the selection did not show the text; a selection that showed is collapsed
        blocked,  ///< a key could not go: something kept it from the window in front
    };

    SelectedTextReader(ClipboardManager* clipboard, SelectionReader* selections,
                       FrontWindowReader* frontWindow, KeySynthesizer* keys, Clock* clock = &Clock::system(),
                       Options options = Options::defaults());

    /// The PRIMARY selection, when the front application's process owns it (a selection another
    /// application left behind is not the user's selection here). Nothing when empty, owned
    /// elsewhere, or not answered within `primaryReadTimeout`. The owner is asked on a pool
    /// thread, so a slow owner never holds the main thread.
    QCoro::Task<std::optional<QString>> readViaAccessibility();

    /// Types copy, waits `copyWait`, and when the clipboard changed meanwhile returns its text and
    /// puts the previous contents back (unless something newer than the copy is there by then);
    /// nothing (and the clipboard untouched) otherwise. Never in a terminal, where copy would
    /// interrupt the running program, and never when the previous contents cannot be read whole
    /// (the copy would lose them). Waits its turn in the clipboard manager's queue, so it never
    /// interleaves with an insertion.
    QCoro::Task<std::optional<QString>> readViaClipboard(CancelToken token = {});

    /// Selects the `text` just before the caret of the application in front, character by
    /// character leftwards, and answers whether the selection now holds exactly `text`, as the
    /// PRIMARY selection that application owns shows it, taken after the keys were sent, within
    /// `selectionWait` of the keys, of a read the application left unanswered (busy with the
    /// keys) or of the last time it grew towards `text`, and within `selectionLongestWait` in
    /// all. One character is
    /// selected first, and the rest only once the selection shows the last character of `text`:
    /// in right-to-left text Left moves the other way. When the selection does not show what it
    /// should (the caret moved, the text there is another, the application publishes no
    /// selection), a selection that showed at all is collapsed to its right end again, and the
    /// answer is false; nothing is selected in a terminal. Waits its turn in the clipboard
    /// manager's queue, so it never runs between the steps of an insertion. A cancellation ends
    /// the wait early, with the selection collapsed. Each key waits first, as typed text does, until
    /// nothing keeps it from the window in front (`KeySynthesizer::selectionHindrance`: a popup of
    /// that window's own program counts, since a menu takes the arrows as its own), up to the
    /// bounds of `Options::way` or the cancellation; a key that cannot go then ends the selecting
    /// (`Selecting::blocked`), and a collapse goes only where the way is clear.
    QCoro::Task<Selecting> selectBeforeCaret(QString text, CancelToken token = {});

    /// Ends a selection `selectBeforeCaret` made at its right end, leaving the text as it is, when
    /// nothing keeps the key from the window in front now; whether it went.
    bool collapseSelection();

    /// What the PRIMARY selection holds now, before `selectBeforeCaret` replaces it with a
    /// selection of ours; `restorePrimary` puts it back afterwards, unless it could not be read
    /// whole.
    QCoro::Task<ClipboardSnapshot> savePrimary();
    void restorePrimary(const ClipboardSnapshot& snapshot);

private:
    struct Shown {
        bool wanted = false;   ///< the selection showed the text wanted
        bool anything = false; ///< the application showed a selection at all
    };
    /// Reads the selection until it shows `wanted` or the waits of `selectBeforeCaret` are over;
    /// only a selection taken at `keysSentAfter` (a server time) or later counts.
    QCoro::Task<Shown> waitForSelection(QString wanted, SelectionReader::OwnerWatch* owner,
                                        quint32 keysSentAfter, CancelToken token);
    /// Sends a selection key with `send` once the way is clear, and waits again when something
    /// came between the look and the key; `blocked` when the way did not clear within the bounds
    /// or before `token` was cancelled (then only one look is made).
    QCoro::Task<KeySynthesizer::Result> sendWhenClear(std::function<KeySynthesizer::Result()> send,
                                                      CancelToken token);

    ClipboardManager* m_clipboard;
    SelectionReader* m_selections;
    FrontWindowReader* m_frontWindow;
    KeySynthesizer* m_keys;
    Clock* m_clock;
    Options m_options;
};

} // namespace quorvel
