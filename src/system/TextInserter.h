#pragma once

#include "system/InsertionToken.h"

#include "base/CancelToken.h"
#include "base/Clock.h"
#include "base/ResumeOnce.h"

#include <QCoro/QCoroTask>
#include <QObject>

#include <chrono>

namespace quorvel {

class ClipboardManager;
class ClipboardRequestWatcher;
class FrontWindowReader;
class KeySynthesizer;

/// Types text into the application in front: through the clipboard and a synthesized paste, then
/// puts the previous clipboard back. Also takes insertions back with synthesized undos.
///
///     InsertionToken token = co_await inserter.insert(text);
///
/// Calls run one at a time in call order (an insertion or undo waits for the ones before it), so
/// snapshots and restores never interleave. The previous clipboard is put back only once the
/// front application's process has fetched our text (and made no further request for
/// `fetchQuietPeriod`), or `fetchBound` has passed since the chord, so a slow target never
/// pastes the old contents (perhaps a password) in place of the text. Fetches by other processes
/// (clipboard managers) do not count. Nothing here
/// fails: a chord that cannot be typed just leaves the clipboard restored. Main thread; every
/// wait is a coroutine sleep on `clock`, because the target fetches the text from this process's
/// event loop meanwhile. The collaborators must outlive the inserter; `requests` and
/// `frontWindow` may be null (then every insertion waits for the bound).
class TextInserter : public QObject {
    Q_OBJECT
public:
    struct Options {
        std::chrono::milliseconds pasteDelay{50};
        std::chrono::milliseconds fetchBound{1000};
        std::chrono::milliseconds fetchQuietPeriod{150};
        std::chrono::milliseconds undoInterval{80};
        std::chrono::milliseconds undoSettle{100};
        static Options defaults() { return {}; }
    };

    TextInserter(ClipboardManager* clipboard, KeySynthesizer* keys, FrontWindowReader* frontWindow,
                 ClipboardRequestWatcher* requests, Clock* clock = &Clock::system(),
                 Options options = Options::defaults(), QObject* parent = nullptr);
    ~TextInserter() override;

    /// Pastes `text` into the front application and returns what was inserted. Cancelled before
    /// its turn: nothing is touched. Cancelled before the chord: the clipboard is put back and
    /// nothing is typed. Once the chord is typed, cancelling changes nothing.
    QCoro::Task<InsertionToken> insert(QString text, CancelToken token = {});

    /// Types undo `count` times, `undoInterval` apart, then waits `undoSettle`. A cancellation
    /// shortens the waits only. A terminal in front refuses undo, and nothing is typed.
    QCoro::Task<> undo(int count, CancelToken token = {});

private:
    /// A call's place in the queue of inserts and undos: `previous` settles once the call before
    /// has ended; destroying the turn lets the next call start.
    class Turn {
    public:
        Turn(ResumeOnce<bool> previous, ResumeOnce<bool> own);
        Turn(const Turn&) = delete;
        Turn& operator=(const Turn&) = delete;
        ~Turn();

        ResumeOnce<bool> previous;

    private:
        ResumeOnce<bool> m_own;
    };

    /// Queues the caller behind the previous call.
    Turn takeTurn();
    static void finishTurn(ResumeOnce<bool> turn);

    ClipboardManager* m_clipboard;
    KeySynthesizer* m_keys;
    FrontWindowReader* m_frontWindow;
    ClipboardRequestWatcher* m_requests;
    Clock* m_clock;
    Options m_options;
    ResumeOnce<bool> m_tail;
};

} // namespace quorvel
