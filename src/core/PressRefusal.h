#pragma once

#include "base/CancelToken.h"
#include "base/Clock.h"
#include "system/HotkeyAction.h"

#include <QObject>
#include <QString>

#include <chrono>
#include <functional>
#include <optional>

namespace quorvel {

class UserDefaults;

/// The words for a press that starts nothing while the last dictation is still being finished: a
/// refused push-to-talk or command press, and a hands-free mode that waits for the finish.
///
///     PressRefusal refusals(defaults, clock, [](const QString& notice) { say it; });
///     refusals.refuse(action);      // at the press
///     refusals.released(action);    // at its release: said now when still unsaid
///     refusals.abandoned(action);   // the press was a chord: never said
///
/// A refusal is said `chordGrace` after the press, or at its release when sooner, so a press that
/// turns out to be the first key of a chord (Alt, then Ctrl+Space) is never said. The messages
/// name the shortcuts as bound now. Main thread only.
class PressRefusal : public QObject {
public:
    using Say = std::function<void(const QString& notice)>;

    /// `modeWaits`: a hands-free mode is on and waits for the finish.
    PressRefusal(UserDefaults* defaults, Clock* clock, std::chrono::milliseconds chordGrace,
                 std::function<bool()> modeWaits, Say say);
    /// Ends the wait of a refusal still unsaid, which then says nothing.
    ~PressRefusal() override;

    /// Refuses a press of `action`; it is said after the grace or at its release.
    void refuse(HotkeyAction action);
    /// The press of `action` was let go: a refusal of it still unsaid is said now.
    void released(HotkeyAction action);
    /// The press of `action` was a chord for another program: its refusal is never said.
    void abandoned(HotkeyAction action);

    /// Said at a refused press; names the cancel shortcut, which ends the wait at once, when one
    /// is bound. While a hands-free mode waits for the finish it says that mode is on instead:
    /// pressed again once the finish is done, the shortcut would end that mode, not dictate.
    QString refusedMessage() const;
    /// Said at a hands-free press during a finish: the mode is on and listens once it is done.
    QString handsFreeWaitingMessage() const;

private:
    void sayIfUnsaid(quint64 refusal);

    UserDefaults* m_defaults;
    Clock* m_clock;
    std::chrono::milliseconds m_chordGrace;
    std::function<bool()> m_modeWaits;
    Say m_say;
    // The refused press not said yet (its number, so a later refusal is not mistaken for it).
    std::optional<HotkeyAction> m_unsaid;
    quint64 m_count = 0;
    CancelSource m_lifetime;
};

} // namespace quorvel
