// The four grants with the session's real backends: the desktop session offers all of them.
#include "platform/backends/PlatformBackends.h"
#include "platform/desktop/PocketsphinxModelCheck.h"
#include "platform/x11/KeySynthesizer.h"
#include "system/PermissionsManager.h"

#include <QTest>

#include <gtest/gtest.h>

using namespace quorvel;

namespace {

TEST(PermissionsDesktopTest, TheDesktopSessionGrantsAllFour) {
    if (qEnvironmentVariableIsEmpty("DISPLAY") || qEnvironmentVariableIsEmpty("PULSE_SERVER"))
        GTEST_SKIP() << "needs the desktop session (scripts/desktop-session)";
    // The speech check's program lives beside the application, not beside the tests.
    qputenv(PocketsphinxModelCheck::programVariable, QUORVEL_SPEECH_CHECK_PROGRAM);
    PlatformBackends backends = PlatformBackends::forThisSession();
    PermissionsManager permissions(backends.microphone.get(), backends.speechModel.get(),
                                   backends.inputCapabilities.get(), backends.settings.get());
    int granted = 0;
    permissions.setOnPermissionGranted([&granted] { ++granted; });

    permissions.recheckAccessibility();
    permissions.recheckInputMonitoring();
    permissions.requestMicrophoneWithPolling();
    permissions.requestSpeechRecognition();
    // The microphone's answer comes from the sound server, off the main thread.
    EXPECT_TRUE(QTest::qWaitFor([&] { return permissions.microphoneGranted(); }, 10000));
    EXPECT_TRUE(permissions.accessibilityGranted()) << permissions.accessibilityMessage().toStdString();
    EXPECT_TRUE(permissions.inputMonitoringGranted()) << permissions.inputMonitoringMessage().toStdString();
    EXPECT_TRUE(permissions.microphoneGranted());
    EXPECT_TRUE(permissions.speechRecognitionGranted());
    EXPECT_EQ(granted, 4);
    EXPECT_FALSE(permissions.isPolling());
    EXPECT_TRUE(backends.keys->isAvailable());
}

} // namespace
