#include "system/TextInserter.h"

#include "system/ClipboardQueue.h"
#include "system/WayWait.h"

#include "platform/x11/ClipboardRequestWatcher.h"
#include "platform/x11/FrontWindowReader.h"
#include "platform/x11/KeySynthesizer.h"

#include "base/ComponentLog.h"
#include "base/ResumeOnce.h"
#include "base/Sleep.h"

#include <QCoreApplication>
#include <QPointer>
#include <QScopeGuard>

#include <utility>

namespace quorvel {

namespace {
const ComponentLog& log() {
    static const ComponentLog instance("insertion", "TextInserter: ");
    return instance;
}

// How often a paste reads the clipboard: again each time the user copied while it waited, up to
// this, so a clipboard that never stands still cannot hold up the insertions after it.
constexpr int maxClipboardReads = 3;
} // namespace

TextInserter::TextInserter(ClipboardManager* clipboard, KeySynthesizer* keys, FrontWindowReader* frontWindow,
                           ClipboardRequestWatcher* requests, Clock* clock, Options options, QObject* parent)
    : QObject(parent)
    , m_clipboard(clipboard)
    , m_keys(keys)
    , m_frontWindow(frontWindow)
    , m_requests(requests)
    , m_clock(clock)
    , m_options(options) {
    // On quitting, Qt hands the clipboard to a clipboard manager when the application object goes:
    // by then it must hold the user's contents again, not our text.
    connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, this,
            &TextInserter::restorePending);
}

bool TextInserter::isTextTarget(const QString& target) {
    return target == QLatin1String("UTF8_STRING") || target == QLatin1String("STRING") ||
           target == QLatin1String("TEXT") || target == QLatin1String("COMPOUND_TEXT") ||
           target.startsWith(QLatin1String("text/plain"));
}

TextInserter::~TextInserter() {
    restorePending();
    letUserInputGo();
}

bool TextInserter::restorePending() {
    if (!m_pending)
        return false;
    const PendingRestore pending = std::move(*m_pending);
    m_pending.reset();
    bool restored = m_clipboard->restoreClipboard(pending.snapshot, pending.ours);
    if (!restored)
        log().info(QStringLiteral("The clipboard changed after the paste; its newer contents stay"));
    if (pending.primarySnapshot &&
        !m_clipboard->restoreClipboard(*pending.primarySnapshot, pending.primaryOurs,
                                       ClipboardManager::Selection::primary)) {
        restored = false;
        log().info(QStringLiteral("The selection changed after the paste; its newer contents stay"));
    }
    return restored;
}

QCoro::Task<TextInserter::SavedClipboard> TextInserter::readClipboard() {
    ClipboardManager* clipboard = m_clipboard;
    const ClipboardQueue::Turn turn = clipboard->queue().join();
    co_await turn;
    // Marked before the read: a change while it runs counts as one since.
    SavedClipboard saved{{}, clipboard->mark()};
    saved.snapshot = co_await clipboard->saveClipboard();
    co_return saved;
}

namespace {
bool stillWanted(const std::function<bool()>& mayType) {
    return !mayType || mayType();
}
} // namespace

// What one paste listens for, from its first chord until the clipboard is back.
struct TextInserter::FetchWait {
    ResumeOnce<bool> done;
    Clock::CallId quietTimer = 0;
    Clock::CallId boundTimer = 0;
    std::optional<quint64> fetchTime; ///< the time of the target's last fetch of the text
    qint64 target = 0;                ///< the process whose fetch is the paste's
    std::optional<quint64> pastesAtChord;
    bool popupKeptChord = false; ///< the front program's popup kept the chord; the user may close it
};

QCoro::Task<InsertionToken> TextInserter::insert(QString text, CancelToken token,
                                                 std::function<bool()> mayType,
                                                 std::optional<SavedClipboard> saved) {
    QPointer<TextInserter> self(this);
    Clock* clock = m_clock;
    const ClipboardQueue::Turn turn = m_clipboard->queue().join();

    co_await turn;
    Landing landing;
    if (self && !token.isCancelled())
        landing = co_await land(text, token, std::move(mayType), std::move(saved));
    // The one place that says the words did not land: they are still the caller's to give again.
    if (self && landing.kept)
        Q_EMIT pasteNotFetched(text);
    co_return InsertionToken{text, clock->currentDateTimeUtc(), landing.typed};
}

QCoro::Task<TextInserter::Landing> TextInserter::land(QString text, CancelToken token,
                                                      std::function<bool()> mayType,
                                                      std::optional<SavedClipboard> saved) {
    QPointer<TextInserter> self(this);
    KeySynthesizer* keys = m_keys;
    const std::optional<FrontWindowInfo> front = m_frontWindow ? m_frontWindow->frontWindow() : std::nullopt;
    const qint64 target = front ? front->processId : 0;
    // Until the clipboard is back, the user's keys and clicks wait: nothing the user does can ask
    // for it meanwhile, and every request of the target is this paste's. Without a target to listen
    // to, only the bound ends the wait, too long to keep the user waiting.
    const bool listens = m_requests && target > 0;
    const bool callersRead = saved.has_value();

    Previous previous = co_await readPrevious(std::move(saved));
    if (!self)
        co_return Landing{};
    // The previous contents cannot be read whole: the clipboard stays its owner's, and the text
    // goes key by key. Its wait for the way counts a finger on any key of the text, and a popup of
    // the front program itself (a menu would take the letters).
    const auto typing = std::make_shared<bool>(!previous.complete());
    if (*typing)
        log().info(
            QStringLiteral("The clipboard's owner could not be read in time; typing the text instead"));
    if (token.isCancelled())
        co_return Landing{};
    if (!*typing) {
        // A cancellation only shortens this wait; `mayType` says no chord is wanted at all.
        co_await sleepFor(m_clock, m_options.pasteDelay, token);
        if (!self)
            co_return Landing{};
    }

    // Named before the wait: this compiler may destroy a closure made within the awaited call's
    // arguments twice.
    const std::function<KeySynthesizer::Hindrance()> look = [keys, text, typing] {
        return *typing ? keys->typingHindrance(text) : keys->hindrance();
    };
    const Clock::TimePoint since = m_clock->now();
    for (int reads = 1;;) {
        // The clipboard stays the user's while the paste waits: a paste of theirs meanwhile (a
        // menu's, their own Ctrl+V) gets what they copied.
        // Typed text never takes the clipboard: nothing of the user's can be fetching it.
        const Way way = co_await waitForWay(
            look, mayType, since, *typing ? std::chrono::milliseconds(0) : m_options.fetchQuietPeriod);
        if (!self)
            co_return Landing{};
        if (way != Way::clear)
            co_return Landing{false, way == Way::blocked};

        Landing landing;
        if (*typing) {
            landing = typeNow(text);
        } else if (takeClipboard(text, previous, listens)) {
            landing = co_await chordAndFetch(target, listens, mayType);
            if (!self)
                co_return landing;
            // The clipboard is back before the user's held keys go on: a paste of theirs gets their
            // own.
            const bool restored = restorePending();
            letUserInputGo();
            if (restored && landing.wayClosed) {
                // What was read is on the clipboard again, put there by us: it stands for the next try.
                previous.clipboard.mark = m_clipboard->mark();
                if (previous.primary)
                    previous.primary->mark = m_clipboard->mark(ClipboardManager::Selection::primary);
            }
        } else {
            // The user copied (or selected) while the paste waited.
            if (callersRead) {
                // Contents copied since the caller's read would be lost under its older snapshot.
                log().info(QStringLiteral("The clipboard changed since it was read; not pasting"));
                co_return Landing{};
            }
            if (reads == maxClipboardReads) {
                log().warning(
                    QStringLiteral("The clipboard kept changing while the paste waited; not pasting"));
                co_return Landing{false, true};
            }
            ++reads;
            // What the user copied is what goes back afterwards.
            log().info(QStringLiteral("The clipboard changed while the paste waited; reading it again"));
            previous = co_await readPrevious(std::nullopt);
            if (!self)
                co_return Landing{};
            *typing = !previous.complete();
            continue;
        }
        if (!landing.wayClosed)
            co_return landing;
        // Something came in the way between the look and the keys (a fast typist's finger on V):
        // the clipboard is the user's again, and it is waited for as any other, within the same
        // bound.
        log().info(QStringLiteral("The way closed as the keys went; waiting for it again"));
        if (m_clock->now() - since >= m_options.grabWait)
            co_return Landing{false, true};
        co_await sleepFor(m_clock, m_options.gatePoll);
        if (!self)
            co_return Landing{};
    }
}

bool TextInserter::Previous::complete() const {
    return clipboard.snapshot.complete && (!primary || primary->snapshot.complete);
}

QCoro::Task<TextInserter::Previous> TextInserter::readPrevious(std::optional<SavedClipboard> saved) {
    QPointer<TextInserter> self(this);
    ClipboardManager* clipboard = m_clipboard;
    const bool pastesPrimary = m_keys->pasteSource() == KeySynthesizer::PasteSource::primary;
    Previous previous;
    if (saved) {
        previous.clipboard = std::move(*saved);
    } else {
        // Marked before the read: a change while it runs counts as one since.
        previous.clipboard.mark = clipboard->mark();
        previous.clipboard.snapshot = co_await clipboard->saveClipboard();
        if (!self)
            co_return previous;
    }
    if (pastesPrimary) {
        SavedClipboard primary{{}, clipboard->mark(ClipboardManager::Selection::primary)};
        primary.snapshot = co_await clipboard->saveClipboard(ClipboardManager::Selection::primary);
        previous.primary = std::move(primary);
    }
    co_return previous;
}

bool TextInserter::takeClipboard(const QString& text, const Previous& previous, bool holdInput) {
    using Selection = ClipboardManager::Selection;
    // The front window may have changed while the paste waited: its paste key decides.
    const bool pastesPrimary = m_keys->pasteSource() == KeySynthesizer::PasteSource::primary;
    if (holdInput)
        holdUserInput();
    const bool current =
        m_clipboard->stillHolds(previous.clipboard.mark) &&
        (!pastesPrimary ||
         (previous.primary && m_clipboard->stillHolds(previous.primary->mark, Selection::primary)));
    if (!current) {
        letUserInputGo();
        return false;
    }
    m_clipboard->setText(text);
    m_pending = PendingRestore{previous.clipboard.snapshot, m_clipboard->mark(), std::nullopt, {}};
    if (pastesPrimary) {
        m_clipboard->setText(text, Selection::primary);
        m_pending->primarySnapshot = previous.primary->snapshot;
        m_pending->primaryOurs = m_clipboard->mark(Selection::primary);
    }
    return true;
}

TextInserter::Landing TextInserter::typeNow(const QString& text) {
    const KeySynthesizer::Result result = m_keys->typeText(text);
    if (result == KeySynthesizer::Result::blocked)
        return Landing{false, false, true};
    return Landing{result == KeySynthesizer::Result::sent, false};
}

QCoro::Task<TextInserter::Way> TextInserter::waitForWay(std::function<KeySynthesizer::Hindrance()> look,
                                                        std::function<bool()> mayType, Clock::TimePoint since,
                                                        std::chrono::milliseconds quietPeriod) {
    QPointer<TextInserter> self(this);
    Clock* clock = m_clock;
    // A window switcher, a menu, a drag or a finger on a key to be pressed keeps the keys from the
    // window: the wait for them to end leaves the event loop free (the user may be closing our own
    // menu).
    const auto hindered = std::make_shared<bool>(false);
    const std::function<KeySynthesizer::Hindrance()> noting = [look, hindered] {
        const KeySynthesizer::Hindrance hindrance = look();
        *hindered = *hindered || hindrance != KeySynthesizer::Hindrance::none;
        return hindrance;
    };
    KeySynthesizer::Hindrance hindrance = co_await clearWay(noting, mayType, since);
    // What the user did as the wait ended (a menu's Paste, the last repeat of a held Ctrl+V, a
    // middle click) may still be fetching the user's clipboard, its requests behind the close seen
    // here: the way must stay clear a moment before our text takes the clipboard's place.
    while (self && quietPeriod.count() > 0 && *hindered && hindrance == KeySynthesizer::Hindrance::none &&
           stillWanted(mayType)) {
        co_await sleepFor(clock, quietPeriod);
        if (!self || noting() == KeySynthesizer::Hindrance::none)
            break;
        hindrance = co_await clearWay(noting, mayType, since);
    }
    if (!self || !stillWanted(mayType))
        co_return Way::withdrawn;
    if (hindrance != KeySynthesizer::Hindrance::none) {
        // No key is spent on a grab, a drag or a key the user holds.
        log().warning(QStringLiteral("The way to the window in front did not clear; not typing"));
        co_return Way::blocked;
    }
    co_return Way::clear;
}

QCoro::Task<TextInserter::Landing> TextInserter::chordAndFetch(qint64 target, bool listens,
                                                               std::function<bool()> mayType) {
    QPointer<TextInserter> self(this);
    KeySynthesizer* keys = m_keys;
    // The wait for the way may have let a window switcher bring another window to the front: the
    // paste goes there.
    if (listens) {
        if (const auto now = m_frontWindow->frontWindow(); now && now->processId > 0)
            target = now->processId;
    }
    auto wait = std::make_shared<FetchWait>();
    wait->target = target;
    // Listen before typing: a fast target may fetch before `paste()` even returns to us.
    QMetaObject::Connection listening;
    if (listens) {
        listening = connect(m_requests, &ClipboardRequestWatcher::dataRequested, this,
                            [this, wait](qint64 requestor, const QString& format, quint64 time) {
                                onRequest(*wait, requestor, format, time);
                            });
    }
    const auto stopListening = qScopeGuard([listening] { QObject::disconnect(listening); });

    for (bool again = false;; again = true) {
        if (again) {
            if (listens)
                holdUserInput();
            // The user picked the menu's Cut or Copy: the chord would paste the user's contents in
            // place of the words.
            if (!pendingStillOurs()) {
                log().warning(
                    QStringLiteral("The clipboard changed while the popup was open; not pasting again"));
                co_return Landing{false, true};
            }
        }
        wait->pastesAtChord =
            m_possiblePasteCount ? std::optional<quint64>(m_possiblePasteCount()) : std::nullopt;
        const KeySynthesizer::Result typed = keys->paste();
        // Something came in the way between the last look and the keys, before the first chord or
        // before the one after a popup kept it: nothing was typed, and the way is waited for again.
        if (typed == KeySynthesizer::Result::blocked)
            co_return Landing{false, false, true};
        if (typed != KeySynthesizer::Result::sent)
            co_return Landing{};
        const bool fetched = co_await awaitFetch(wait);
        if (!self)
            co_return Landing{true, false};
        // Heard from no one: the chord went to another program's grab, or to no text field.
        if (fetched || !listens || !m_requests->isActive())
            co_return Landing{true, false};
        // The front program's own popup held the keyboard and kept the chord (a menu; a completion
        // list passes it on, and the text is fetched): once the popup is gone, the chord goes once
        // more, to the window. The user's input flows meanwhile, so the user can close it.
        if (again || !keys->frontHoldsKeyboard()) {
            log().warning(QStringLiteral("The window in front did not take the paste"));
            co_return Landing{true, true};
        }
        log().info(
            QStringLiteral("The window in front's own popup kept the paste; pasting again once it closes"));
        letUserInputGo();
        wait->popupKeptChord = true;
        const KeySynthesizer::Hindrance hindrance = co_await awaitPopupClosed(wait, mayType);
        if (!self)
            co_return Landing{true, false};
        if (wait->fetchTime) {
            // The user picked the menu's own Paste: that fetch took the words, and a second chord
            // would give them twice.
            log().info(QStringLiteral("The window fetched the paste as its popup closed"));
            co_await awaitFetch(wait);
            co_return Landing{true, false};
        }
        if (!stillWanted(mayType))
            co_return Landing{};
        if (hindrance != KeySynthesizer::Hindrance::none) {
            log().warning(QStringLiteral("The way to the window in front did not clear; not pasting again"));
            co_return Landing{false, true};
        }
    }
}

QCoro::Task<bool> TextInserter::awaitFetch(std::shared_ptr<FetchWait> wait) {
    Clock* clock = m_clock;
    wait->boundTimer =
        clock->callAfter(m_options.fetchBound, [done = wait->done]() mutable { done.resolve(false); });
    co_await wait->done;
    clock->cancelCall(wait->boundTimer);
    clock->cancelCall(wait->quietTimer);
    // A wait to come listens afresh.
    wait->done = ResumeOnce<bool>();
    co_return wait->fetchTime.has_value();
}

QCoro::Task<KeySynthesizer::Hindrance> TextInserter::awaitPopupClosed(std::shared_ptr<FetchWait> wait,
                                                                      std::function<bool()> mayType) {
    QPointer<TextInserter> self(this);
    KeySynthesizer* keys = m_keys;
    const std::function<KeySynthesizer::Hindrance()> look = [keys] {
        const KeySynthesizer::Hindrance hindrance = keys->hindrance();
        if (hindrance == KeySynthesizer::Hindrance::none && keys->frontHoldsKeyboard())
            return KeySynthesizer::Hindrance::keyboardGrabbed;
        return hindrance;
    };
    const std::function<bool()> goOn = [wait, mayType] { return !wait->fetchTime && stillWanted(mayType); };
    for (;;) {
        const KeySynthesizer::Hindrance hindrance = co_await clearWay(look, goOn);
        if (!self || !goOn() || hindrance != KeySynthesizer::Hindrance::none)
            co_return hindrance;
        // The menu's own Paste fetches as the menu closes, and that request may reach us only after
        // the close was seen.
        co_await awaitFrontCaughtUp(wait);
        if (!self || wait->fetchTime || look() == KeySynthesizer::Hindrance::none)
            co_return KeySynthesizer::Hindrance::none;
    }
}

QCoro::Task<> TextInserter::awaitFrontCaughtUp(std::shared_ptr<FetchWait> wait) {
    QPointer<TextInserter> self(this);
    Clock* clock = m_clock;
    FrontWindowReader* frontWindow = m_frontWindow;
    ClipboardRequestWatcher* requests = m_requests;
    const Options options = m_options;
    const std::optional<FrontWindowInfo> front = frontWindow->frontWindow();
    if (!front || !frontWindow->ping(front->windowId)) {
        co_await sleepFor(clock, options.fetchQuietPeriod);
        co_return;
    }
    // However the wait ends, the reader stops listening for the answer.
    const auto endPing = qScopeGuard([self, frontWindow] {
        if (self)
            frontWindow->endPing();
    });
    // The program answers only once it has handled what came before the question, the user's pick
    // of Paste included, so its request was made by then; a mark sent through our own event stream
    // after the answer comes behind that request, which has been heard once the mark is.
    const Clock::TimePoint since = clock->now();
    quint64 mark = 0;
    for (;;) {
        if (mark == 0 && frontWindow->pingAnswered()) {
            mark = requests->sendMark();
            if (mark == 0) {
                co_await sleepFor(clock, options.fetchQuietPeriod);
                co_return;
            }
        }
        if (mark != 0 && requests->markReached(mark))
            co_return;
        if (clock->now() - since >= options.fetchBound) {
            log().info(QStringLiteral("The window in front did not answer in time"));
            co_return;
        }
        co_await sleepFor(clock, options.gatePoll);
        if (!self || wait->fetchTime)
            co_return;
    }
}

void TextInserter::onRequest(FetchWait& wait, qint64 requestor, const QString& target, quint64 time) {
    // A window manager may bring the window a switcher chose to the front only after letting go
    // of the keyboard, just as the chord goes: the chord reaches that window, and its process is
    // in front by the time it fetches.
    if (requestor != wait.target) {
        const std::optional<FrontWindowInfo> now = m_frontWindow->frontWindow();
        if (!now || now->processId != requestor)
            return;
        wait.target = requestor;
    }
    // The requests of one paste carry the time of its chord; a later one is the user's own paste,
    // which must find the user's clipboard: the clipboard goes back at once, before that request
    // is answered. A browser stamps each request of one paste with the time it makes it, so a
    // newer time alone is no new paste: it takes a press of the user's since our chord that could
    // paste (typing text cannot). While the user's input is held, nothing of theirs can have asked.
    const bool userActed =
        !m_inputHeld && (!wait.pastesAtChord || m_possiblePasteCount() != *wait.pastesAtChord);
    if (wait.fetchTime && *wait.fetchTime != 0 && time > *wait.fetchTime && userActed) {
        restorePending();
        // The insertion goes on after this request, not inside its handling.
        m_clock->cancelCall(wait.quietTimer);
        wait.quietTimer = m_clock->callAfter(std::chrono::milliseconds(0),
                                             [done = wait.done]() mutable { done.resolve(true); });
        return;
    }
    if (!isTextTarget(target))
        return;
    // Once a popup kept the chord, the user's own pick of its Paste makes the paste's fetch: only a
    // press after it makes a later request theirs.
    if (wait.popupKeptChord && !wait.fetchTime && m_possiblePasteCount)
        wait.pastesAtChord = m_possiblePasteCount();
    // A target may fetch the text more than once for one paste (GTK asks for two text formats), so
    // the restore waits until its fetches have been quiet for `fetchQuietPeriod`.
    wait.fetchTime = time;
    m_clock->cancelCall(wait.quietTimer);
    wait.quietTimer =
        m_clock->callAfter(m_options.fetchQuietPeriod, [done = wait.done]() mutable { done.resolve(true); });
}

bool TextInserter::pendingStillOurs() const {
    return m_pending && m_clipboard->stillHolds(m_pending->ours) &&
           (!m_pending->primarySnapshot ||
            m_clipboard->stillHolds(m_pending->primaryOurs, ClipboardManager::Selection::primary));
}

void TextInserter::holdUserInput() {
    if (!m_inputHeld)
        m_inputHeld = m_keys->holdUserInput();
}

void TextInserter::letUserInputGo() {
    if (std::exchange(m_inputHeld, false))
        m_keys->releaseUserInput();
}

QCoro::Task<KeySynthesizer::Hindrance> TextInserter::clearWay(std::function<KeySynthesizer::Hindrance()> look,
                                                              std::function<bool()> goOn,
                                                              std::optional<Clock::TimePoint> since) {
    QPointer<TextInserter> self(this);
    const WayWait wait{m_options.grabWait, m_options.dragWait, m_options.gatePoll};
    const std::function<bool()> wanted = [self, goOn] { return self && stillWanted(goOn); };
    const KeySynthesizer::Hindrance hindrance =
        co_await wait.clear(m_clock, std::move(look), wanted, since.value_or(m_clock->now()));
    co_return hindrance;
}

QCoro::Task<> TextInserter::undo(int count, CancelToken token) {
    QPointer<TextInserter> self(this);
    Clock* clock = m_clock;
    const Options options = m_options;
    const ClipboardQueue::Turn turn = m_clipboard->queue().join();

    co_await turn;
    for (int i = 0; i < count; ++i) {
        if (!self)
            co_return;
        m_keys->undo();
        co_await sleepFor(clock, options.undoInterval, token);
    }
    co_await sleepFor(clock, options.undoSettle, token);
}

} // namespace quorvel
