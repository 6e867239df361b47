// The stored names of the settings: every reader and writer takes them from SettingsKeys, so this
// table is what keeps a file written by an earlier version readable.
#include "platform/SettingsKeys.h"

#include <gtest/gtest.h>

namespace SettingsKeys = quorvel::SettingsKeys;

// Compares each SettingsKeys constant with its literal stored spelling, so changing a constant's
// text fails here.
TEST(SettingsKeysTest, EveryKeyIsSpelledAsStored) {
    // Each pair holds a reference to the constant itself, so the live value is compared. The three
    // legacy keys carry a dotted prefix, unlike the rest.
    const std::pair<const QString&, const char*> keys[] = {
        {SettingsKeys::showInDock, "showInDock"},
        {SettingsKeys::pauseAudioDuringDictation, "pauseAudioDuringDictation"},
        {SettingsKeys::privacyModeEnabled, "privacyModeEnabled"},
        {SettingsKeys::localOnlyMode, "localOnlyMode"},
        {SettingsKeys::aiProcessingEnabled, "aiProcessingEnabled"},
        {SettingsKeys::transcriptionEngine, "transcriptionEngine"},
        {SettingsKeys::engineBeforeLocalOnly, "engineBeforeLocalOnly"},
        {SettingsKeys::isOnboardingComplete, "isOnboardingComplete"},
        {SettingsKeys::onboardingStep, "onboardingStep"},
        {SettingsKeys::hotkeyBindings, "hotkeyBindings"},
        {SettingsKeys::hotkeyBindingsMigrated, "hotkeyBindingsMigrated"},
        {SettingsKeys::retentionPeriodDays, "retentionPeriodDays"},
        {SettingsKeys::language, "language"},
        {SettingsKeys::launchAtLogin, "launchAtLogin"},
        {SettingsKeys::soundEffectsEnabled, "soundEffectsEnabled"},
        {SettingsKeys::scratchpadText, "scratchpadText"},
        {SettingsKeys::legacyAccessToken, "com.quorvel.accessToken"},
        {SettingsKeys::legacyRefreshToken, "com.quorvel.refreshToken"},
        {SettingsKeys::legacyUserEmail, "com.quorvel.userEmail"},
    };
    // EXPECT_EQ compares each QString constant with its Latin-1 spelling using QString's equality
    // with QLatin1String.
    for (const auto& [key, stored] : keys)
        EXPECT_EQ(key, QLatin1String(stored));
}
