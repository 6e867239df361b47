#include "system/SelectedTextReader.h"

#include "system/ClipboardManager.h"
#include "system/ClipboardQueue.h"
#include "system/WayWait.h"

#include "platform/x11/FrontWindowReader.h"
#include "platform/x11/KeySynthesizer.h"
#include "platform/x11/SelectionReader.h"

#include "base/OffMainThread.h"
#include "base/Sleep.h"
#include "base/Text.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QGuiApplication>

namespace quorvel {

SelectedTextReader::SelectedTextReader(ClipboardManager* clipboard, SelectionReader* selections,
                                       FrontWindowReader* frontWindow, KeySynthesizer* keys, Clock* clock,
                                       Options options)
    : m_clipboard(clipboard)
    , m_selections(selections)
    , m_frontWindow(frontWindow)
    , m_keys(keys)
    , m_clock(clock)
    , m_options(options) {}

QCoro::Task<std::optional<QString>> SelectedTextReader::readViaAccessibility() {
    if (!m_frontWindow || !m_selections)
        co_return std::nullopt;
    const std::optional<FrontWindowInfo> front = m_frontWindow->frontWindow();
    if (!front || front->processId <= 0)
        co_return std::nullopt;
    const std::optional<qint64> owner = m_selections->ownerProcessId(SelectionReader::Selection::primary);
    if (!owner || *owner != front->processId)
        co_return std::nullopt;
    std::optional<QString> text;
    if (*owner == QCoreApplication::applicationPid()) {
        // Our own selection is at hand: asking the server for it would have our own event loop
        // answer the request.
        text = QGuiApplication::clipboard()->text(QClipboard::Selection);
    } else {
        // The owner may be slow to answer or never answer: the main thread goes on meanwhile.
        SelectionReader* selections = m_selections;
        const auto timeout = m_options.primaryReadTimeout;
        // The task is made in a statement of its own: g++ 12 may destroy a closure built inside
        // a co_await expression twice.
        auto reading = offMainThread<std::optional<QString>>([selections, timeout] {
            return selections->readText(SelectionReader::Selection::primary, timeout);
        });
        text = co_await std::move(reading);
    }
    if (!text || text->isEmpty())
        co_return std::nullopt;
    co_return text;
}

QCoro::Task<std::optional<QString>> SelectedTextReader::readViaClipboard(CancelToken token) {
    ClipboardManager* clipboard = m_clipboard;
    KeySynthesizer* keys = m_keys;
    Clock* clock = m_clock;
    const auto copyWait = m_options.copyWait;
    const ClipboardQueue::Turn turn = clipboard->queue().join();
    co_await turn;

    const ClipboardSnapshot snapshot = co_await clipboard->saveClipboard();
    // The copy hands the clipboard to the front application; what could not be read of the
    // user's contents could not be put back afterwards.
    if (!snapshot.complete)
        co_return std::nullopt;
    if (keys->copy() != KeySynthesizer::Result::sent)
        co_return std::nullopt;
    co_await sleepFor(clock, copyWait, token);
    if (ClipboardManager::changeCount() == snapshot.changeCount)
        co_return std::nullopt;
    const ClipboardMark copied = clipboard->mark();
    const std::optional<QString> text = co_await clipboard->text();
    clipboard->restoreClipboard(snapshot, copied);
    co_return text;
}

QCoro::Task<SelectedTextReader::Shown>
SelectedTextReader::waitForSelection(QString wanted, SelectionReader::OwnerWatch* owner,
                                     quint32 keysSentAfter, CancelToken token) {
    Clock* clock = m_clock;
    const Options options = m_options;
    Shown shown;
    // The keys reach the application before our selection request does, but an application may
    // move its selection only later (a browser's page runs in another process): ask until it
    // shows the text or the wait is over. Only a selection taken after the keys were sent is
    // theirs: one the application published before it handled them may hold the same text.
    // Hundreds of selection keys take an application a while: our read waits behind them, so it
    // goes unanswered until they have all been handled, or the selection shows them landing,
    // growing towards the text. Either way the wait goes on, up to `selectionLongestWait`.
    const Clock::TimePoint latest = clock->now() + options.selectionLongestWait;
    Clock::TimePoint deadline = clock->now() + options.selectionWait;
    qsizetype grownTo = 0;
    for (;;) {
        // Asked before the read, so what the read gives is at least as new as that owner.
        if (owner->takenSince(keysSentAfter)) {
            const std::optional<QString> now = co_await readViaAccessibility();
            shown.anything = shown.anything || now.has_value();
            // Cancelled during the read: what it shows no longer counts.
            if (token.isCancelled())
                co_return shown;
            if (now == wanted) {
                shown.wanted = true;
                co_return shown;
            }
            const bool grew = now && now->size() > grownTo && wanted.endsWith(*now);
            if (grew)
                grownTo = now->size();
            if (!now || grew)
                deadline = std::min(clock->now() + options.selectionWait, latest);
        }
        if (clock->now() >= deadline || token.isCancelled())
            co_return shown;
        co_await sleepFor(clock, options.selectionPoll, token);
    }
}

QCoro::Task<KeySynthesizer::Result>
SelectedTextReader::sendWhenClear(std::function<KeySynthesizer::Result()> send, CancelToken token) {
    using Hindrance = KeySynthesizer::Hindrance;
    KeySynthesizer* keys = m_keys;
    Clock* clock = m_clock;
    const WayWait way = m_options.way;
    const Clock::TimePoint since = clock->now();
    const std::function<Hindrance()> look = [keys] { return keys->selectionHindrance(); };
    const std::function<bool()> goOn = [token] { return !token.isCancelled(); };
    for (;;) {
        if (co_await way.clear(clock, look, goOn, since) != Hindrance::none)
            co_return KeySynthesizer::Result::blocked;
        const KeySynthesizer::Result result = send();
        // Something came in the way between the look and the key (a finger come down on it): it
        // is waited for as any other, within the same bounds.
        if (result != KeySynthesizer::Result::blocked || token.isCancelled() ||
            clock->now() - since >= way.grabWait)
            co_return result;
        co_await sleepFor(clock, way.poll);
    }
}

QCoro::Task<SelectedTextReader::Selecting> SelectedTextReader::selectBeforeCaret(QString text,
                                                                                 CancelToken token) {
    using Result = KeySynthesizer::Result;
    KeySynthesizer* keys = m_keys;
    SelectionReader* selections = m_selections;
    const ClipboardQueue::Turn turn = m_clipboard->queue().join();
    co_await turn;

    const qsizetype characters = Text::characterCount(text);
    if (characters == 0 || !selections)
        co_return Selecting::notShown;
    // Without the owner's times no selection could be told from one older than the keys.
    const std::unique_ptr<SelectionReader::OwnerWatch> owner =
        selections->watchOwner(SelectionReader::Selection::primary);
    const std::optional<quint32> probeSent = owner ? owner->serverTime() : std::nullopt;
    if (!probeSent)
        co_return Selecting::notShown;
    // Named before each wait: this compiler may destroy a closure made within the awaited call's
    // arguments twice.
    const std::function<Result()> selectOne = [keys] { return keys->selectBackward(1); };
    const std::function<Result()> selectRest = [keys, characters] {
        return keys->selectBackward(int(characters - 1));
    };
    const std::function<Result()> collapse = [keys] { return keys->collapseSelection(); };
    // What stands selected is ended at its right end again, where the way lets the key go.
    const auto collapsed = [](Result result) {
        return result == Result::blocked ? Selecting::blocked : Selecting::notShown;
    };
    // One character first: Left moves visually, so in right-to-left text (whatever the text
    // typed) Shift+Left from the end selects nothing of it, and a Right sent then would move the
    // caret into the words. Only a selection that shows the last character typed goes on.
    const Result probeKey = co_await sendWhenClear(selectOne, token);
    if (probeKey != Result::sent)
        co_return probeKey == Result::blocked ? Selecting::blocked : Selecting::notShown;
    const QString last = text.mid(Text::leftCharacters(text, characters - 1).size());
    const Shown probe = co_await waitForSelection(last, owner.get(), *probeSent, token);
    if (!probe.wanted) {
        // Nothing was selected: there is nothing to collapse, and the caret stands where it was.
        if (!probe.anything)
            co_return Selecting::notShown;
        const Result collapsing = co_await sendWhenClear(collapse, token);
        co_return collapsed(collapsing);
    }
    if (characters == 1)
        co_return Selecting::selected;
    const std::optional<quint32> restSent = owner->serverTime();
    Result restKeys = Result::unavailable;
    if (restSent)
        restKeys = co_await sendWhenClear(selectRest, token);
    if (restKeys == Result::sent) {
        const Shown shown = co_await waitForSelection(text, owner.get(), *restSent, token);
        if (shown.wanted)
            co_return Selecting::selected;
    }
    const Result collapsing = co_await sendWhenClear(collapse, token);
    co_return restKeys == Result::blocked ? Selecting::blocked : collapsed(collapsing);
}

bool SelectedTextReader::collapseSelection() {
    return m_keys->collapseSelection() == KeySynthesizer::Result::sent;
}

QCoro::Task<ClipboardSnapshot> SelectedTextReader::savePrimary() {
    const ClipboardSnapshot snapshot =
        co_await m_clipboard->saveClipboard(ClipboardManager::Selection::primary);
    co_return snapshot;
}

void SelectedTextReader::restorePrimary(const ClipboardSnapshot& snapshot) {
    // A part would leave the user less than they selected; the application's own selection then
    // stays.
    if (snapshot.complete)
        m_clipboard->restoreClipboard(snapshot, ClipboardManager::Selection::primary);
}

} // namespace quorvel
