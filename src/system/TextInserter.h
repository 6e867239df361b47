#pragma once

#include "system/ClipboardManager.h"
#include "system/InsertionToken.h"

#include "platform/x11/KeySynthesizer.h"

#include "base/CancelToken.h"
#include "base/Clock.h"

#include <QCoro/QCoroTask>
#include <QObject>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace quorvel {

class ClipboardRequestWatcher;
class FrontWindowReader;

/// Types text into the application in front: through the clipboard and a synthesized paste, then
/// puts the previous clipboard back. Also takes insertions back with synthesized undos.
///
///     InsertionToken token = co_await inserter.insert(text);
///
/// Terminals that paste only the PRIMARY selection (with Shift+Insert) get the text there as well;
/// PRIMARY is put back under the same rules as the clipboard.
///
/// Calls run one at a time in call order, in the clipboard manager's queue, so they never
/// interleave with each other or with any other user of that queue (the selected-text reader).
/// The previous clipboard is put back once the front application's process has fetched our text
/// in a text format (its questions for the formats on offer do not count) and made no further
/// fetch for that paste for `fetchQuietPeriod` (GTK fetches the text twice), or `fetchBound` has
/// passed since the chord, so a slow target never pastes the old contents (perhaps a password) in
/// place of the text. The user's keys and clicks are held back from the moment our text goes on
/// the clipboard until then, where they can be. A request of the target made by a later action (a paste of
/// the user's own, told by its newer timestamp and by a press of the user's since the chord that could paste)
/// puts the previous clipboard back at once, before it is answered: it gets the user's own clipboard. Fetches
/// by other processes (clipboard managers) do not count. It is put back only while the clipboard still holds
/// our text: something copied in the meantime is newer and stays.
///
/// When the previous contents cannot be read whole (an owner too slow or too large for the
/// snapshot bounds), the clipboard is not taken at all: the text is typed key by key instead, and
/// the clipboard stays with its owner. The typing waits for the way as the chord does, a finger on
/// any key of the text included, so no letter is dropped, and so does a popup of the front program
/// itself: a menu would take the letters as its entries' keys. A previous clipboard not yet put back when the
/// inserter is destroyed or the application quits is put back then, at once, so it is what the session keeps.
///
/// Before the chord, the paste waits, on `clock` and without holding up the event loop, while
/// something keeps keys from the window in front (`KeySynthesizer::hindrance`: another program's
/// keyboard grab, a drag, a finger on the chord's key), each up to its bound in `Options`; then it
/// goes to the window in front at that time. No chord is typed while the way is not clear, and
/// until then the clipboard stays the user's: a menu's Paste or the user's own paste meanwhile gets
/// what the user copied. Our text goes on the clipboard at one step only, once the way is clear,
/// with the user's input held; contents copied while the paste waited are read again first, and
/// are what goes back afterwards. What comes in the way between the last look and the keys (a
/// finger come down on V), before the first chord or before the one after a popup kept it, gives
/// the clipboard back and is waited for the same way, within the same bounds. A popup of the front program
/// itself that holds the keyboard gets the chord at once (a completion list passes it on to its field); when
/// no fetch follows (a menu kept it), the chord goes once more after the popup has closed, unless the window
/// fetched the text meanwhile (the menu's own Paste, picked by the user): that fetch is the paste's. Which of
/// the two it was is known once the program has answered a ping sent after the close
/// (`FrontWindowReader::ping`). When the clipboard no longer holds our text by then (the user picked the
/// menu's Cut or Copy), no chord goes again, since it would paste the user's contents: the words are kept
/// (`pasteNotFetched`).
///
/// Nothing here fails: a chord that cannot be typed just leaves the clipboard restored, and
/// `pasteNotFetched` says when a paste was lost. Main
/// thread; every wait is a coroutine sleep on `clock`, because the target fetches the text from
/// this process's event loop meanwhile. The collaborators must outlive the inserter; `requests`
/// and `frontWindow` may be null (then every insertion waits for the bound).
class TextInserter : public QObject {
    Q_OBJECT
public:
    struct Options {
        std::chrono::milliseconds pasteDelay{50};
        std::chrono::milliseconds fetchBound{1000};
        std::chrono::milliseconds fetchQuietPeriod{150};
        std::chrono::milliseconds undoInterval{80};
        std::chrono::milliseconds undoSettle{100};
        /// How long a paste waits for another program's keyboard grab to end, or for a finger to
        /// leave a key the paste must press (the server would drop that press). A window switcher
        /// lasts as long as the user holds its modifier, and a resting finger is no less the
        /// user's; a wait longer than this is not theirs, and the words are kept instead
        /// (`pasteNotFetched`).
        std::chrono::milliseconds grabWait{30000};
        /// How long a paste waits for a drag to end.
        std::chrono::milliseconds dragWait{3000};
        /// How often the way to the window in front is looked at while a paste waits.
        std::chrono::milliseconds gatePoll{15};
        static Options defaults() { return {}; }
    };

    TextInserter(ClipboardManager* clipboard, KeySynthesizer* keys, FrontWindowReader* frontWindow,
                 ClipboardRequestWatcher* requests, Clock* clock = &Clock::system(),
                 Options options = Options::defaults(), QObject* parent = nullptr);
    /// Puts back a previous clipboard still held for an insertion under way.
    ~TextInserter() override;

    /// The clipboard as read ahead of an insertion (`readClipboard`), and the mark of what it held
    /// then.
    struct SavedClipboard {
        ClipboardSnapshot snapshot;
        ClipboardMark mark;
    };

    /// Pastes `text` into the front application and returns what was inserted. Cancelled before
    /// its turn: nothing is touched. Cancelled before the chord: the clipboard is put back and
    /// nothing is typed. Once the chord is typed, cancelling changes nothing. `mayType`, when set,
    /// is asked right before the chord (the clipboard's owner may have taken seconds to read) and
    /// throughout the wait for the way to the window in front: false is taken as a cancellation. With
    /// `saved`, the clipboard is not read again: that snapshot is put back afterwards, and nothing is typed
    /// (typed false) when the clipboard no longer holds what it marked.
    QCoro::Task<InsertionToken> insert(QString text, CancelToken token = {},
                                       std::function<bool()> mayType = {},
                                       std::optional<SavedClipboard> saved = std::nullopt);
    /// Reads the clipboard in the insertions' turn, for an `insert` to come that must not wait for
    /// a slow owner then.
    QCoro::Task<SavedClipboard> readClipboard();

    /// Types undo `count` times, `undoInterval` apart, then waits `undoSettle`. A cancellation
    /// shortens the waits only. A terminal in front refuses undo, and nothing is typed.
    QCoro::Task<> undo(int count, CancelToken token = {});

    /// The count of the user's presses that could paste (`HotkeyManager::possiblePasteCount`): a
    /// request of the target with a newer time is taken for the user's own paste only once that
    /// count moved after our chord. Unset, a newer time is enough.
    void setPossiblePasteCount(std::function<quint64()> count) { m_possiblePasteCount = std::move(count); }

    /// Whether a request for `target` fetches the text a paste needs: one of the names X11
    /// programs ask plain text by, not a question for the formats on offer.
    static bool isTextTarget(const QString& target);

    const Options& options() const { return m_options; }

Q_SIGNALS:
    /// A paste of `text` reached no window that took it: the chord could not be typed (another
    /// program held the keyboard, a drag or a finger on the chord's key stayed past its wait), or
    /// the window in front, whose fetch would be heard, never fetched the text. The words are still
    /// the caller's to give again.
    void pasteNotFetched(const QString& text);

private:
    /// The previous clipboard of the insertion under way, and the mark of our text on it; the
    /// same for the PRIMARY selection when the paste reads that.
    struct PendingRestore {
        ClipboardSnapshot snapshot;
        ClipboardMark ours;
        std::optional<ClipboardSnapshot> primarySnapshot;
        ClipboardMark primaryOurs;
    };
    /// How an insertion ended: whether the text was sent, and whether the words are kept (the
    /// caller is told they did not land).
    struct Landing {
        bool typed = false;
        bool kept = false;
        /// Nothing was typed: something came in the way between the look and the keys.
        bool wayClosed = false;
    };
    /// What the clipboard, and PRIMARY for a PRIMARY paste, held when read ahead of the paste.
    struct Previous {
        SavedClipboard clipboard;
        std::optional<SavedClipboard> primary;
        /// Whether every format could be read: taking the clipboard otherwise would leave the
        /// user only the part that was.
        bool complete() const;
    };
    enum class Way {
        clear,     ///< nothing keeps the chord from the window in front
        withdrawn, ///< the caller no longer wants the chord
        blocked,   ///< the wait ran out
    };
    struct FetchWait;

    /// The paste's steps, in order; each one's caller checks the inserter is still there.
    QCoro::Task<Landing> land(QString text, CancelToken token, std::function<bool()> mayType,
                              std::optional<SavedClipboard> saved);
    /// Reads what the clipboard holds (or takes the caller's read), and PRIMARY where the paste
    /// reads that.
    QCoro::Task<Previous> readPrevious(std::optional<SavedClipboard> saved);
    /// Waits, from `since`, until `look` finds the way to the window in front clear for the keys
    /// to come (the chord's, or the text's), and, after something was in the way, clear for
    /// `quietPeriod` longer.
    QCoro::Task<Way> waitForWay(std::function<KeySynthesizer::Hindrance()> look,
                                std::function<bool()> mayType, Clock::TimePoint since,
                                std::chrono::milliseconds quietPeriod);
    /// The one step that puts our text on the clipboard, once the way is clear: holds the user's
    /// input (when `holdInput`), then, while the clipboard still holds what `previous` read, puts
    /// the text there with `previous` pending. False, with nothing held or taken, when the user
    /// copied (or selected, for a PRIMARY paste) since the read.
    bool takeClipboard(const QString& text, const Previous& previous, bool holdInput);
    /// Types the text key by key, for a clipboard that must stay its owner's.
    Landing typeNow(const QString& text);
    QCoro::Task<Landing> chordAndFetch(qint64 target, bool listens, std::function<bool()> mayType);
    /// Waits for the target's fetch to go quiet, or for `fetchBound`; whether it fetched.
    QCoro::Task<bool> awaitFetch(std::shared_ptr<FetchWait> wait);
    /// Waits for the front program's popup to close, or for the target to fetch meanwhile; what
    /// still stands in the way of a chord then.
    QCoro::Task<KeySynthesizer::Hindrance> awaitPopupClosed(std::shared_ptr<FetchWait> wait,
                                                            std::function<bool()> mayType);
    /// Waits until every clipboard request the front program made before now has been heard: it
    /// answers a ping once it has handled what came before, then a mark through this process's
    /// event stream comes behind its requests. `fetchQuietPeriod` for a program that does not
    /// answer pings, `fetchBound` at most for one that does not answer in time.
    QCoro::Task<> awaitFrontCaughtUp(std::shared_ptr<FetchWait> wait);
    /// A request for the clipboard while a paste waits for its fetch.
    void onRequest(FetchWait& wait, qint64 requestor, const QString& target, quint64 time);

    /// Whether the clipboard (and PRIMARY, for a PRIMARY paste) still holds our text.
    bool pendingStillOurs() const;
    /// Puts the pending snapshot back while our text is still on the clipboard; forgets it. Whether
    /// every snapshot went back.
    bool restorePending();
    /// Holds the user's keys and clicks back until `letUserInputGo`, where they can be.
    void holdUserInput();
    void letUserInputGo();
    /// Waits, polling on the clock, until `look` finds nothing keeping keys from the window in
    /// front, each hindrance up to its bound from `since` (now when unset), or until `goOn` says
    /// no; what still stands in the way then.
    QCoro::Task<KeySynthesizer::Hindrance> clearWay(std::function<KeySynthesizer::Hindrance()> look,
                                                    std::function<bool()> goOn,
                                                    std::optional<Clock::TimePoint> since = std::nullopt);

    ClipboardManager* m_clipboard;
    KeySynthesizer* m_keys;
    FrontWindowReader* m_frontWindow;
    ClipboardRequestWatcher* m_requests;
    Clock* m_clock;
    Options m_options;
    std::optional<PendingRestore> m_pending;
    bool m_inputHeld = false;
    std::function<quint64()> m_possiblePasteCount;
};

} // namespace quorvel
