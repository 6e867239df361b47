#pragma once

#include "ui/shell/OnboardingStep.h"

#include <QObject>
#include <QString>

#include <functional>

namespace quorvel {

class UserDefaults;

/// The wizard's rules without a display: which step is shown, how the navigation bar moves
/// between steps, what the progress dots show, and the step kept in the settings.
///
///     OnboardingViewModel wizard(defaults, [&] { appState.completeOnboarding(); });
///     wizard.currentStep();          // the stored step, or welcome
///     wizard.continueToNextStep();   // logs the move and stores the new step
///
/// The step is read once at construction and written (then synced to disk) on every change, never
/// by merely opening the wizard. It changes only through the navigation actions: no grant and no
/// timer moves it. Main thread.
class OnboardingViewModel : public QObject {
    Q_OBJECT
    Q_PROPERTY(int currentStep READ currentStepRawValue NOTIFY currentStepChanged)

public:
    /// `completeOnboarding` runs once, from "Get Started"; it may replace the wizard's window
    /// content, so the wizard does nothing after calling it.
    OnboardingViewModel(UserDefaults& defaults, std::function<void()> completeOnboarding,
                        QObject* parent = nullptr);

    /// The stored "onboardingStep" when it names a step (0 to 11); welcome when it is absent, out
    /// of range or not a number.
    static OnboardingStep restoredStep(const UserDefaults& defaults);

    OnboardingStep currentStep() const { return m_step; }
    int currentStepRawValue() const { return onboardingStepRawValue(m_step); }

    // The navigation bar.
    /// "Back" shows on every step but the first.
    bool showsBack() const;
    /// "Skip" shows on the five steps that teach the shortcuts and the history (6 to 10).
    bool showsSkip() const;
    /// The last step shows "Get Started" in place of "Continue".
    bool showsGetStarted() const;
    QString primaryTitle() const;

    /// A line saying that the settings (and so the finished set-up) are not being saved, with the
    /// folder's path, or where an unreadable settings file was kept; empty when all is well.
    QString settingsNotice() const;

    /// Dots up to and including the current step are accented.
    bool isDotAccented(OnboardingStep step) const;

    // The navigation actions.
    void back();
    /// To the last step.
    void skip();
    /// Logs "[Onboarding] CONTINUE clicked — current step N → N+1", then moves on one step.
    void continueToNextStep();
    /// The speech page's "Skip for Now": moves on one step without a log line.
    void skipForNow();
    /// Logs the "GET STARTED" line and completes onboarding; later calls do nothing.
    void getStarted();
    bool hasFinished() const { return m_finished; }

Q_SIGNALS:
    void currentStepChanged(quorvel::OnboardingStep step);

private:
    void setCurrentStep(OnboardingStep step);
    void moveBy(int delta);

    UserDefaults& m_defaults;
    std::function<void()> m_completeOnboarding;
    OnboardingStep m_step;
    bool m_finished = false;
};

} // namespace quorvel
