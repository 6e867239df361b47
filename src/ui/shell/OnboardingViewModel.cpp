/*
 * Holds the wizard's current step, restores it from the settings at construction and stores it on
 * every change. Every move goes through moveBy or skip into setCurrentStep. setCurrentStep ignores
 * a move to the step already shown; otherwise it writes and syncs the new raw value, then emits
 * currentStepChanged. Once getStarted sets m_finished, every navigation action returns without
 * effect.
 */
#include "ui/shell/OnboardingViewModel.h"

#include "base/Diagnostics.h"
#include "platform/SettingsKeys.h"
#include "platform/UserDefaults.h"

namespace quorvel {

OnboardingViewModel::OnboardingViewModel(UserDefaults& defaults, std::function<void()> completeOnboarding,
                                         QObject* parent)
    : QObject(parent)
    , m_defaults(defaults)
    , m_completeOnboarding(std::move(completeOnboarding))
    , m_step(restoredStep(defaults)) {}

OnboardingStep OnboardingViewModel::restoredStep(const UserDefaults& defaults) {
    // Range-checked as a double first: a stored 1e300 must not overflow the conversion to an
    // integer. A fraction is cut off, as reading the value as an integer would.
    const double stored = defaults.doubleValue(SettingsKeys::onboardingStep);
    // The negated comparison also rejects NaN, because every comparison with NaN is false. For
    // example, 3.7 becomes step 3, while -1 or a value equal to the step count falls back to
    // welcome.
    if (!(stored >= 0 && stored < static_cast<double>(allOnboardingSteps.size())))
        return OnboardingStep::welcome;
    // value_or still covers a raw value inside the range that names no step.
    return onboardingStepFromRawValue(static_cast<qint64>(stored)).value_or(OnboardingStep::welcome);
}

bool OnboardingViewModel::showsBack() const {
    return m_step != OnboardingStep::welcome;
}

bool OnboardingViewModel::showsSkip() const {
    // Relies on the raw values being ordered. Every step from howToUse through privacyTip, both
    // included, shows Skip.
    const int raw = currentStepRawValue();
    return raw >= onboardingStepRawValue(OnboardingStep::howToUse) &&
           raw <= onboardingStepRawValue(OnboardingStep::privacyTip);
}

bool OnboardingViewModel::showsGetStarted() const {
    return m_step == OnboardingStep::accessingApp;
}

QString OnboardingViewModel::primaryTitle() const {
    return showsGetStarted() ? QStringLiteral("Get Started") : QStringLiteral("Continue");
}

// For example, on raw step 4 the dots for steps 0 to 4 are accented and the rest are not.
bool OnboardingViewModel::isDotAccented(OnboardingStep step) const {
    return onboardingStepRawValue(step) <= currentStepRawValue();
}

void OnboardingViewModel::back() {
    moveBy(-1);
}

void OnboardingViewModel::skip() {
    if (m_finished)
        return;
    // Skip jumps straight to accessingApp, the last step, where only "Get Started" remains.
    setCurrentStep(OnboardingStep::accessingApp);
}

void OnboardingViewModel::continueToNextStep() {
    if (m_finished)
        return;
    const int raw = currentStepRawValue();
    Diagnostics::line(
        QStringLiteral("[Onboarding] CONTINUE clicked — current step %1 → %2").arg(raw).arg(raw + 1));
    moveBy(1);
}

void OnboardingViewModel::skipForNow() {
    moveBy(1);
}

void OnboardingViewModel::getStarted() {
    if (m_finished)
        return;
    // The flag is set before the callback runs, so a second click, or a call made during the
    // completion, finds the wizard already finished.
    m_finished = true;
    Diagnostics::line(QStringLiteral("[Onboarding] GET STARTED clicked — calling completeOnboarding()"));
    // Last: the completion may replace (and later delete) the wizard.
    if (m_completeOnboarding)
        m_completeOnboarding();
}

// At either end the neighbouring raw value names no step, so Back on the first step and Continue
// on the last step do nothing.
void OnboardingViewModel::moveBy(int delta) {
    if (m_finished)
        return;
    if (const auto next = onboardingStepFromRawValue(currentStepRawValue() + delta))
        setCurrentStep(*next);
}

void OnboardingViewModel::setCurrentStep(OnboardingStep step) {
    if (m_step == step)
        return;
    m_step = step;
    // Written and synced at once, so a crash or a forced quit reopens the wizard here.
    m_defaults.setValue(SettingsKeys::onboardingStep, onboardingStepRawValue(step));
    m_defaults.sync();
    Q_EMIT currentStepChanged(step);
}

QString OnboardingViewModel::settingsNotice() const {
    return m_defaults.storageNotice();
}

} // namespace quorvel
