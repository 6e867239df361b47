#include "system/SelectedTextReader.h"

#include "system/ClipboardManager.h"
#include "system/ClipboardQueue.h"

#include "platform/x11/FrontWindowReader.h"
#include "platform/x11/KeySynthesizer.h"
#include "platform/x11/SelectionReader.h"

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

std::optional<QString> SelectedTextReader::readViaAccessibility() {
    if (!m_frontWindow || !m_selections)
        return std::nullopt;
    const std::optional<FrontWindowInfo> front = m_frontWindow->frontWindow();
    if (!front || front->processId <= 0)
        return std::nullopt;
    const std::optional<qint64> owner = m_selections->ownerProcessId(SelectionReader::Selection::primary);
    if (!owner || *owner != front->processId)
        return std::nullopt;
    std::optional<QString> text;
    // Our own selection is answered by our own event loop, which is busy right here.
    if (*owner == QCoreApplication::applicationPid())
        text = QGuiApplication::clipboard()->text(QClipboard::Selection);
    else
        text = m_selections->readText(SelectionReader::Selection::primary, m_options.primaryReadTimeout);
    if (!text || text->isEmpty())
        return std::nullopt;
    return text;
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

QCoro::Task<bool> SelectedTextReader::selectBeforeCaret(QString text, CancelToken token) {
    KeySynthesizer* keys = m_keys;
    Clock* clock = m_clock;
    const Options options = m_options;
    const ClipboardQueue::Turn turn = m_clipboard->queue().join();
    co_await turn;

    if (text.isEmpty() ||
        keys->selectBackward(int(Text::characterCount(text))) != KeySynthesizer::Result::sent)
        co_return false;
    // The keys reach the application before our selection request does, but an application may
    // move its selection only later (a browser's page runs in another process): ask until it
    // shows the text or the wait is over.
    const Clock::TimePoint deadline = clock->now() + options.selectionWait;
    while (readViaAccessibility() != text) {
        if (clock->now() >= deadline || token.isCancelled()) {
            keys->collapseSelection();
            co_return false;
        }
        co_await sleepFor(clock, options.selectionPoll, token);
    }
    co_return true;
}

void SelectedTextReader::collapseSelection() {
    m_keys->collapseSelection();
}

} // namespace quorvel
