// The microphone rows of the settings page and of the onboarding, asked of the desktop session's
// sound server: a server that hangs (stopped, or after taking the connection) is named, as a failed
// recording start names it; a server that answers without a microphone is a missing microphone.
#include "platform/UserDefaults.h"
#include "platform/desktop/PulseAudioMicrophoneCheck.h"
#include "platform/desktop/XdgAutostartLoginItems.h"
#include "system/PermissionsManager.h"
#include "ui/shell/OnboardingPermissionPage.h"
#include "ui/shell/SettingsViewModel.h"

#include "support/SessionSoundServer.h"
#include "support/SessionSources.h"
#include "support/SoundServerHang.h"
#include "ui/support/WidgetTest.h"

#include <QTemporaryDir>
#include <QTest>

#include <optional>

namespace quorvel::test {
namespace {

using Kind = PermissionPageModel::Status::Kind;

// This is the exact settings reason when the server answers but lists no microphone.
const QString noDevice = QStringLiteral("No audio input device was found, or it could not be opened.");

class MicrophoneRowsTest : public WidgetTest {
protected:
    void SetUp() override {
        // The test is skipped, with the server's own reason, when no session sound server is
        // available.
        if (!m_server.isAvailable())
            GTEST_SKIP() << m_server.unavailableReason().toStdString();
        // The settings model and the onboarding microphone page share m_permissions, so one
        // microphone check updates both rows.
        SettingsServices services;
        services.permissions = &m_permissions;
        services.loginItems = &m_loginItems;
        m_settings.emplace(m_defaults, services);
        // false builds the page for a session that is not Wayland, matching the
        // PermissionPageModel(step, waylandSession) form.
        m_page.emplace(PermissionPageModel(OnboardingStep::microphone, false), &m_permissions,
                       std::function<void()>());
        show(*m_page);
        // Each test starts from a working server whose microphone is granted.
        ASSERT_TRUE(answered(true)) << "the session's microphone was not found";
    }

    /// Checks again and waits for the flag to become `granted`.
    bool answered(bool granted) {
        m_permissions.checkMicrophone();
        // This returns false if the flag has not reached the wanted value within 15 s.
        return QTest::qWaitFor([&] { return m_permissions.microphoneGranted() == granted; }, 15000);
    }

    // It returns the microphone row's reason. The fallback text differs from the empty reason
    // expected after recovery, so a missing row fails the check.
    QString settingsReason() const {
        for (const SettingsViewModel::PermissionRow& row : m_settings->permissionRows()) {
            if (row.id == SettingsViewModel::Permission::microphone)
                return row.reason;
        }
        return QStringLiteral("no microphone row");
    }

    SessionSoundServer m_server;
    QTemporaryDir m_dir;
    UserDefaults m_defaults{m_dir.filePath(QStringLiteral("defaults.conf"))};
    XdgAutostartLoginItems m_loginItems{m_dir.filePath(QStringLiteral("autostart/quorvel.desktop")),
                                        QStringLiteral("/usr/bin/quorvel")};
    PulseAudioMicrophoneCheck m_microphone;
    // Only the microphone check is given; the other three slots are null.
    PermissionsManager m_permissions{&m_microphone, nullptr, nullptr, nullptr};
    // Both stay empty until SetUp, so nothing is built when the test is skipped.
    std::optional<SettingsViewModel> m_settings;
    std::optional<OnboardingPermissionPage> m_page;
};

class MicrophoneRowsHungServerTest : public MicrophoneRowsTest,
                                     public ::testing::WithParamInterface<SoundServerHang::Kind> {
protected:
    // It is constructed after the base members, so m_server exists when the hang is bound to it.
    SoundServerHang m_hang{m_server, GetParam()};
};

} // namespace

// During the hang both rows carry the same one-line reason naming PulseAudio, with the page
// showing it as a hint. After recovery the settings reason empties and the page shows granted.
TEST_P(MicrophoneRowsHungServerTest, BothRowsNameTheSoundServerAndClearOnceItAnswers) {
    ASSERT_TRUE(m_hang.hang());
    ASSERT_TRUE(answered(false)) << "no answer came";

    const QString reason = settingsReason();
    EXPECT_TRUE(reason.contains(QStringLiteral("sound server (PulseAudio)"))) << reason.toStdString();
    EXPECT_TRUE(reason.endsWith(QLatin1Char('.'))) << reason.toStdString();
    EXPECT_FALSE(reason.contains(u'\n'));
    EXPECT_EQ(m_page->status(), (PermissionPageModel::Status{Kind::hint, reason}));

    ASSERT_TRUE(m_hang.recover());
    ASSERT_TRUE(answered(true));
    EXPECT_EQ(settingsReason(), QString());
    EXPECT_EQ(m_page->status().kind, Kind::granted);
}

// The hung-server test runs once per hang kind, each named by SoundServerHang::nameOf.
INSTANTIATE_TEST_SUITE_P(Hangs, MicrophoneRowsHungServerTest,
                         ::testing::Values(SoundServerHang::Kind::stoppedServer,
                                           SoundServerHang::Kind::afterHandshake),
                         [](const ::testing::TestParamInfo<SoundServerHang::Kind>& info) {
                             return SoundServerHang::nameOf(info.param);
                         });

// The server answers and lists no microphone: that, and only that, is a missing device.
TEST_F(MicrophoneRowsTest, AServerWithoutAMicrophoneIsAMissingDevice) {
    // SessionSources removes the microphone from a server that still answers. The page therefore
    // shows nothing rather than a hint, unlike the hung-server case.
    SessionSources sources;
    ASSERT_TRUE(sources.unplugMicrophone());
    ASSERT_TRUE(answered(false));
    EXPECT_EQ(settingsReason(), noDevice);
    EXPECT_EQ(m_page->status().kind, Kind::nothing);
}

} // namespace quorvel::test
