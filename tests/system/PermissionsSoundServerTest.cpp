// The microphone grant asked of the desktop session's sound server while it hangs, stopped or
// after taking the connection: the main thread never waits for the server, and the answer comes
// when the server's time is up.
#include "platform/desktop/PulseAudioMicrophoneCheck.h"
#include "platform/desktop/SettingsOpener.h"
#include "system/PermissionsManager.h"

#include "support/SessionSoundServer.h"
#include "support/SoundServerHang.h"

#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <vector>

using namespace quorvel;
using namespace quorvel::test;

namespace {

struct SettingsPages final : SettingsOpener {
    std::vector<Page> opened;
    bool open(Page page) override {
        opened.push_back(page);
        return true;
    }
};

class PermissionsSoundServerTest : public ::testing::TestWithParam<SoundServerHang::Kind> {
protected:
    void SetUp() override {
        if (!m_server.isAvailable())
            GTEST_SKIP() << m_server.unavailableReason().toStdString();
    }
    bool hang() { return m_hang.hang(); }
    bool recover() { return m_hang.recover(); }

    SessionSoundServer m_server;
    SoundServerHang m_hang{m_server, GetParam()};
};

TEST_P(PermissionsSoundServerTest, TheMicrophoneCheckNeverHoldsTheMainThread) {
    PulseAudioMicrophoneCheck microphone;
    SettingsPages settings;
    PermissionsManager permissions(&microphone, nullptr, nullptr, &settings);
    int granted = 0;
    permissions.setOnPermissionGranted([&granted] { ++granted; });
    permissions.checkMicrophone();
    ASSERT_TRUE(QTest::qWaitFor([&] { return permissions.microphoneGranted(); }, 10000))
        << "the session's microphone was not found";

    ASSERT_TRUE(hang());
    int turns = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&turns] { ++turns; });
    ticker.start(20);
    // The check of the listener's retries, "Re-check Permissions" and the onboarding pages, then
    // the request of the Grant button: both come back before the server could answer.
    permissions.checkMicrophone();
    permissions.requestMicrophoneWithPolling();
    EXPECT_TRUE(permissions.microphoneGranted());
    EXPECT_TRUE(settings.opened.empty());

    ASSERT_TRUE(QTest::qWaitFor([&] { return !settings.opened.empty(); }, 15000)) << "no answer came";
    EXPECT_FALSE(permissions.microphoneGranted());
    EXPECT_EQ(settings.opened, std::vector<SettingsOpener::Page>{SettingsOpener::Page::sound});
    EXPECT_GT(turns, 20) << "the main thread was held while the server was asked";
    EXPECT_EQ(granted, 0);

    // The request's poll finds the microphone once the server answers again.
    ASSERT_TRUE(recover());
    EXPECT_TRUE(QTest::qWaitFor([&] { return granted == 1; }, 15000))
        << "the poll never found the microphone";
    EXPECT_TRUE(permissions.microphoneGranted());
}

INSTANTIATE_TEST_SUITE_P(Hangs, PermissionsSoundServerTest,
                         ::testing::Values(SoundServerHang::Kind::stoppedServer,
                                           SoundServerHang::Kind::afterHandshake),
                         [](const ::testing::TestParamInfo<SoundServerHang::Kind>& info) {
                             return SoundServerHang::nameOf(info.param);
                         });

} // namespace
