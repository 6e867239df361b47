/*
 * Refusal notices for presses made during a finish. `refuse` marks the press unsaid, numbers it,
 * and starts a task that sleeps the chord grace before saying it; `released` says it sooner and
 * `abandoned` drops it. Each message reads the hotkey bindings as they are now.
 */
#include "core/PressRefusal.h"

#include "base/Sleep.h"
#include "base/Spawn.h"
#include "system/HotkeyBindingStore.h"
#include "system/ShortcutNames.h"

#include <QPointer>

namespace quorvel {

PressRefusal::PressRefusal(UserDefaults* defaults, Clock* clock, std::chrono::milliseconds chordGrace,
                           std::function<bool()> modeWaits, Say say)
    : m_defaults(defaults)
    , m_clock(clock)
    , m_chordGrace(chordGrace)
    , m_modeWaits(std::move(modeWaits))
    , m_say(std::move(say)) {}

PressRefusal::~PressRefusal() {
    m_lifetime.cancel();
}

void PressRefusal::refuse(HotkeyAction action) {
    m_unsaid = action;
    // The number lets a sleep that outlived a newer refusal step aside. For example, refusal 1
    // sleeps, refusal 2 makes the count 2, and when refusal 1 wakes, 1 != 2, so only refusal 2 can
    // be said.
    const quint64 refusal = ++m_count;
    QPointer<PressRefusal> self(this);
    Clock* clock = m_clock;
    const auto grace = m_chordGrace;
    const CancelToken lifetime = m_lifetime.token();
    spawnNow(
        [self, clock, grace, refusal, lifetime]() -> QCoro::Task<> {
            // Nothing is said unless the sleep reports it waited and the object still exists.
            const bool waited = co_await sleepFor(clock, grace, lifetime);
            if (waited && self)
                self->sayIfUnsaid(refusal);
        },
        QStringLiteral("AppState refusal"));
}

void PressRefusal::released(HotkeyAction action) {
    // The current count makes this the newest refusal. Clearing it here leaves the sleeping task
    // nothing to say.
    if (m_unsaid == action)
        sayIfUnsaid(m_count);
}

void PressRefusal::abandoned(HotkeyAction action) {
    if (m_unsaid == action)
        m_unsaid.reset();
}

void PressRefusal::sayIfUnsaid(quint64 refusal) {
    if (!m_unsaid || refusal != m_count)
        return;
    // Cleared before speaking, so each refusal is said at most once.
    m_unsaid.reset();
    m_say(refusedMessage());
}

QString PressRefusal::refusedMessage() const {
    // An empty `modeWaits` counts as no waiting mode.
    if (m_modeWaits && m_modeWaits())
        return QStringLiteral("Dictation did not start. ") + handsFreeWaitingMessage();
    const QString cancel =
        ShortcutNames::forAction(HotkeyBindingStore::load(*m_defaults), HotkeyAction::cancel);
    QString message = QStringLiteral("Dictation did not start: the last dictation is still being processed. "
                                     "Press again once it is done");
    // The cancel frees the next press and lets the finish go on, which may still fail.
    if (!cancel.isEmpty())
        message += QStringLiteral(", or press %1 to stop waiting for it (it is not cancelled: its words are "
                                  "typed once transcribed)")
                       .arg(cancel);
    return message + u'.';
}

QString PressRefusal::handsFreeWaitingMessage() const {
    const HotkeyBindingStore bindings = HotkeyBindingStore::load(*m_defaults);
    const QString shortcut = ShortcutNames::forAction(bindings, HotkeyAction::handsFree);
    const QString cancel = ShortcutNames::forAction(bindings, HotkeyAction::cancel);
    QString message = QStringLiteral(
        "Hands-free mode is on: it starts listening once the last dictation is processed. Press ");
    // With no hands-free binding, the text falls back to a generic "the shortcut".
    if (!shortcut.isEmpty())
        message += shortcut + QStringLiteral(" again");
    else
        message += QStringLiteral("the shortcut again");
    if (!cancel.isEmpty())
        message += QStringLiteral(" or ") + cancel;
    return message + QStringLiteral(" to turn it off.");
}

} // namespace quorvel
