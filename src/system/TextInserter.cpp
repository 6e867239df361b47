#include "system/TextInserter.h"

#include "system/ClipboardQueue.h"

#include "platform/x11/ClipboardRequestWatcher.h"
#include "platform/x11/FrontWindowReader.h"
#include "platform/x11/KeySynthesizer.h"

#include "base/ComponentLog.h"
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
}

void TextInserter::restorePending() {
    if (!m_pending)
        return;
    const PendingRestore pending = std::move(*m_pending);
    m_pending.reset();
    if (!m_clipboard->restoreClipboard(pending.snapshot, pending.ours))
        log().info(QStringLiteral("The clipboard changed after the paste; its newer contents stay"));
    if (pending.primarySnapshot &&
        !m_clipboard->restoreClipboard(*pending.primarySnapshot, pending.primaryOurs,
                                       ClipboardManager::Selection::primary))
        log().info(QStringLiteral("The selection changed after the paste; its newer contents stay"));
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

QCoro::Task<InsertionToken> TextInserter::insert(QString text, CancelToken token,
                                                 std::function<bool()> mayType,
                                                 std::optional<SavedClipboard> saved) {
    QPointer<TextInserter> self(this);
    Clock* clock = m_clock;
    const ClipboardQueue::Turn turn = m_clipboard->queue().join();

    co_await turn;
    if (!self || token.isCancelled())
        co_return InsertionToken{text, clock->currentDateTimeUtc()};

    std::optional<FrontWindowInfo> front;
    if (m_frontWindow)
        front = m_frontWindow->frontWindow();
    qint64 targetProcess = front ? front->processId : 0;

    const bool pastesPrimary = m_keys->pasteSource() == KeySynthesizer::PasteSource::primary;

    ClipboardSnapshot snapshot;
    if (saved) {
        // Contents copied since the read would be lost under an older snapshot put back.
        if (!m_clipboard->stillHolds(saved->mark)) {
            log().info(QStringLiteral("The clipboard changed since it was read; not pasting"));
            co_return InsertionToken{text, clock->currentDateTimeUtc()};
        }
        snapshot = std::move(saved->snapshot);
    } else {
        snapshot = co_await m_clipboard->saveClipboard();
        if (!self)
            co_return InsertionToken{text, clock->currentDateTimeUtc()};
    }
    std::optional<ClipboardSnapshot> primarySnapshot;
    if (pastesPrimary) {
        primarySnapshot = co_await m_clipboard->saveClipboard(ClipboardManager::Selection::primary);
        if (!self)
            co_return InsertionToken{text, clock->currentDateTimeUtc()};
    }
    if (!snapshot.complete || (primarySnapshot && !primarySnapshot->complete)) {
        // Taking the clipboard now would leave the user only the part that could be read.
        log().info(
            QStringLiteral("The clipboard's owner could not be read in time; typing the text instead"));
        if (token.isCancelled())
            co_return InsertionToken{text, clock->currentDateTimeUtc()};
        const KeySynthesizer::Hindrance hindrance = co_await clearWay(mayType, false);
        if (!self || (mayType && !mayType()))
            co_return InsertionToken{text, clock->currentDateTimeUtc()};
        const KeySynthesizer::Result result = m_keys->typeText(text);
        if (hindrance != KeySynthesizer::Hindrance::none || result == KeySynthesizer::Result::blocked) {
            log().warning(QStringLiteral("The text could not be typed into the window in front"));
            Q_EMIT pasteNotFetched(text);
        }
        co_return InsertionToken{text, clock->currentDateTimeUtc(), result == KeySynthesizer::Result::sent};
    }
    m_clipboard->setText(text);
    m_pending = PendingRestore{snapshot, m_clipboard->mark(), std::nullopt, {}};
    if (primarySnapshot) {
        m_clipboard->setText(text, ClipboardManager::Selection::primary);
        m_pending->primarySnapshot = std::move(primarySnapshot);
        m_pending->primaryOurs = m_clipboard->mark(ClipboardManager::Selection::primary);
    }
    if (token.isCancelled()) {
        restorePending();
        co_return InsertionToken{text, clock->currentDateTimeUtc()};
    }

    co_await sleepFor(clock, m_options.pasteDelay, token);
    if (!self)
        co_return InsertionToken{text, clock->currentDateTimeUtc()};
    // A window switcher, a menu, a drag or a finger on V keeps the chord from the window: it waits
    // for them to end, with the event loop free (the user may be closing our own menu).
    const KeySynthesizer::Hindrance hindrance = co_await clearWay(mayType, true);
    if (!self)
        co_return InsertionToken{text, clock->currentDateTimeUtc()};
    // A cancellation during the short wait still types the chord (it only shortens the wait);
    // `mayType` says no more chord is wanted at all.
    if (mayType && !mayType()) {
        restorePending();
        co_return InsertionToken{text, clock->currentDateTimeUtc()};
    }
    if (hindrance != KeySynthesizer::Hindrance::none) {
        // No chord is spent on a grab, a drag or a key the user holds: the words stay at hand.
        restorePending();
        log().warning(QStringLiteral("The way to the window in front did not clear; not pasting"));
        Q_EMIT pasteNotFetched(text);
        co_return InsertionToken{text, clock->currentDateTimeUtc()};
    }

    // Listen before typing: a fast target may fetch before `paste()` even returns to us. A target
    // may fetch the text more than once for one paste (GTK asks for two text formats), so the
    // restore waits until its fetches have been quiet for `fetchQuietPeriod`. The requests of one
    // paste carry the time of its chord; a later one is the user's own paste, which must find the
    // user's clipboard: the clipboard goes back at once, before that request is answered.
    struct FetchWait {
        ResumeOnce<bool> done;
        Clock::CallId quietTimer = 0;
        Clock::CallId boundTimer = 0;
        std::optional<quint64> fetchTime;
        qint64 target = 0; ///< the process whose fetch is the paste's
        bool inputHeld = false;
    };
    auto wait = std::make_shared<FetchWait>();
    // Until the clipboard is back, the user's keys and clicks wait: nothing the user does can ask
    // for it meanwhile, and every request of the target is this paste's. Without a target to
    // listen to, only the bound ends the wait, too long to keep the user waiting.
    KeySynthesizer* keys = m_keys;
    wait->inputHeld = m_requests && targetProcess > 0 && keys->holdUserInput();
    // The wait for the way to clear may have let a window switcher bring another window to the
    // front: the paste goes there.
    if (m_requests && targetProcess > 0) {
        if (const auto now = m_frontWindow->frontWindow(); now && now->processId > 0)
            targetProcess = now->processId;
    }
    wait->target = targetProcess;
    const auto releaseInput = qScopeGuard([keys, wait] {
        if (wait->inputHeld)
            keys->releaseUserInput();
    });
    const std::optional<quint64> pastesAtChord =
        m_possiblePasteCount ? std::optional<quint64>(m_possiblePasteCount()) : std::nullopt;
    QMetaObject::Connection listening;
    if (m_requests && targetProcess > 0) {
        const auto quietPeriod = m_options.fetchQuietPeriod;
        listening = connect(
            m_requests, &ClipboardRequestWatcher::dataRequested, this,
            [this, wait, clock, quietPeriod, pastesAtChord](qint64 requestor, const QString& target,
                                                            quint64 time) {
                // A window manager may bring the window a switcher chose to the front only after
                // letting go of the keyboard, just as the chord goes: the chord reaches that
                // window, and its process is in front by the time it fetches.
                if (requestor != wait->target) {
                    const std::optional<FrontWindowInfo> now = m_frontWindow->frontWindow();
                    if (!now || now->processId != requestor)
                        return;
                    wait->target = requestor;
                }
                // A browser stamps each request of one paste with the time it makes it, so a newer
                // time alone is no new paste: it takes a press of the user's since our chord that
                // could paste (typing text cannot).
                // While the user's input is held, nothing of theirs can have asked.
                const bool userActed =
                    !wait->inputHeld && (!pastesAtChord || m_possiblePasteCount() != *pastesAtChord);
                if (wait->fetchTime && *wait->fetchTime != 0 && time > *wait->fetchTime && userActed) {
                    restorePending();
                    // The insertion goes on after this request, not inside its handling.
                    clock->cancelCall(wait->quietTimer);
                    wait->quietTimer = clock->callAfter(
                        std::chrono::milliseconds(0), [done = wait->done]() mutable { done.resolve(true); });
                    return;
                }
                if (!isTextTarget(target))
                    return;
                wait->fetchTime = time;
                clock->cancelCall(wait->quietTimer);
                wait->quietTimer =
                    clock->callAfter(quietPeriod, [done = wait->done]() mutable { done.resolve(true); });
            });
    }
    KeySynthesizer::Result typed = m_keys->paste();
    bool lost = typed == KeySynthesizer::Result::blocked;
    for (bool mayRetype = true; typed == KeySynthesizer::Result::sent;) {
        wait->boundTimer =
            clock->callAfter(m_options.fetchBound, [done = wait->done]() mutable { done.resolve(false); });
        co_await wait->done;
        clock->cancelCall(wait->boundTimer);
        clock->cancelCall(wait->quietTimer);
        if (!self)
            co_return InsertionToken{text, clock->currentDateTimeUtc(), true};
        // Heard from no one: the chord went to another program's grab, or to no text field.
        lost = listening && m_requests->isActive() && !wait->fetchTime;
        // The front program's own popup held the keyboard and kept the chord (a menu; a completion
        // list passes it on, and the text is fetched): once the popup is gone, the chord goes once
        // more, to the window. The user's input flows meanwhile, so the user can close it.
        if (!lost || !std::exchange(mayRetype, false) || !keys->frontHoldsKeyboard())
            break;
        log().info(
            QStringLiteral("The window in front's own popup kept the paste; pasting again once it closes"));
        if (std::exchange(wait->inputHeld, false))
            keys->releaseUserInput();
        const KeySynthesizer::Hindrance hindrance = co_await clearWay(mayType, true, true);
        if (!self)
            co_return InsertionToken{text, clock->currentDateTimeUtc()};
        if (hindrance != KeySynthesizer::Hindrance::none || (mayType && !mayType())) {
            // The chord never reached the window.
            typed = KeySynthesizer::Result::blocked;
            lost = hindrance != KeySynthesizer::Hindrance::none;
            break;
        }
        wait->done = ResumeOnce<bool>();
        wait->fetchTime.reset();
        typed = m_keys->paste();
        lost = typed == KeySynthesizer::Result::blocked;
    }
    disconnect(listening);
    restorePending();
    if (lost) {
        log().warning(QStringLiteral("The window in front did not take the paste"));
        Q_EMIT pasteNotFetched(text);
    }
    co_return InsertionToken{text, clock->currentDateTimeUtc(), typed == KeySynthesizer::Result::sent};
}

QCoro::Task<KeySynthesizer::Hindrance> TextInserter::clearWay(std::function<bool()> mayType, bool heldKeys,
                                                              bool frontsOwnGrab) {
    QPointer<TextInserter> self(this);
    KeySynthesizer* keys = m_keys;
    Clock* clock = m_clock;
    const Options options = m_options;
    const Clock::TimePoint start = clock->now();
    KeySynthesizer::Hindrance said = KeySynthesizer::Hindrance::none;
    for (;;) {
        KeySynthesizer::Hindrance hindrance = keys->hindrance();
        if (hindrance == KeySynthesizer::Hindrance::keyHeld && !heldKeys)
            hindrance = KeySynthesizer::Hindrance::none;
        if (hindrance == KeySynthesizer::Hindrance::none && frontsOwnGrab && keys->frontHoldsKeyboard())
            hindrance = KeySynthesizer::Hindrance::keyboardGrabbed;
        if (hindrance == KeySynthesizer::Hindrance::none || (mayType && !mayType()))
            co_return hindrance;
        const std::chrono::milliseconds bound =
            hindrance == KeySynthesizer::Hindrance::keyboardGrabbed ? options.grabWait
            : hindrance == KeySynthesizer::Hindrance::buttonDown    ? options.dragWait
                                                                    : options.heldKeyWait;
        if (clock->now() - start >= bound)
            co_return hindrance;
        if (hindrance != said) {
            said = hindrance;
            log().info(hindrance == KeySynthesizer::Hindrance::keyboardGrabbed
                           ? QStringLiteral("Another program holds the keyboard; waiting for it to let go")
                       : hindrance == KeySynthesizer::Hindrance::buttonDown
                           ? QStringLiteral("A mouse button is down; waiting for it to come up")
                           : QStringLiteral("The paste's key is held down; waiting for it to come up"));
        }
        co_await sleepFor(clock, options.gatePoll);
        if (!self)
            co_return hindrance;
    }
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
