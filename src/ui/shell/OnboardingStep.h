#pragma once

#include <QtGlobal>

#include <array>
#include <optional>

namespace quorvel {

/// The twelve steps of the first-run wizard, in the order they are shown. The raw value is the
/// number stored under "onboardingStep", so the values never change.
enum class OnboardingStep {
    welcome = 0,
    microphone = 1,
    speechRecognition = 2,
    accessibility = 3,
    inputMonitoring = 4,
    ready = 5,
    howToUse = 6,
    pushToTalk = 7,
    handsFree = 8,
    processingExplainer = 9,
    privacyTip = 10,
    accessingApp = 11,
};

/// Every step in order.
inline constexpr std::array<OnboardingStep, 12> allOnboardingSteps{
    OnboardingStep::welcome,           OnboardingStep::microphone,
    OnboardingStep::speechRecognition, OnboardingStep::accessibility,
    OnboardingStep::inputMonitoring,   OnboardingStep::ready,
    OnboardingStep::howToUse,          OnboardingStep::pushToTalk,
    OnboardingStep::handsFree,         OnboardingStep::processingExplainer,
    OnboardingStep::privacyTip,        OnboardingStep::accessingApp};

constexpr int onboardingStepRawValue(OnboardingStep step) {
    return static_cast<int>(step);
}

/// The step whose raw value is `rawValue` (0 to 11); nothing for any other number.
constexpr std::optional<OnboardingStep> onboardingStepFromRawValue(qint64 rawValue) {
    if (rawValue < 0 || rawValue >= static_cast<qint64>(allOnboardingSteps.size()))
        return std::nullopt;
    return static_cast<OnboardingStep>(rawValue);
}

} // namespace quorvel
