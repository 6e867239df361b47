#pragma once

#include "system/HotkeyConfiguration.h"

#include <QWidget>

#include <optional>

class QLabel;

namespace quorvel {

class OnboardingBreathingSymbol;
class OnboardingPageAnimation;
class OnboardingPulseRing;

/// The two pages that teach a dictation shortcut: push-to-talk ("Hold to Dictate", a pulsing ring
/// behind a pointing hand) and hands-free ("Hands-Free", a breathing waveform). Each shows the
/// action's first shortcut as key caps when there is one, and the steps of a dictation as a row
/// of symbols. The animation starts 0.1 s after the page comes on screen, from rest, and stops
/// when the page is hidden. Main thread.
class OnboardingShortcutPage : public QWidget {
    Q_OBJECT

public:
    enum class Kind { pushToTalk, handsFree };

    /// `shortcut`: the action's first shortcut, or nothing for no pill.
    OnboardingShortcutPage(Kind kind, std::optional<HotkeyConfiguration> shortcut, QWidget* parent = nullptr);

    Kind kind() const { return m_kind; }
    /// Says under the key caps that another program holds the shortcut ("onboardingShortcutTaken");
    /// empty hides it.
    void setTakenLine(const QString& line);
    /// The start delay or the animation frames are running.
    bool isAnimationRunning() const;

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    Kind m_kind;
    OnboardingPulseRing* m_ring = nullptr;
    OnboardingBreathingSymbol* m_waveform = nullptr;
    OnboardingPageAnimation* m_animation = nullptr;
    QLabel* m_taken = nullptr;
};

} // namespace quorvel
