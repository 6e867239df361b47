// A failed dictation is seen: its message stands in the tray's panel, and each new one goes to the
// desktop's notification service on the session bus, replacing the one before. Here a stand-in
// service plays that part on the test session's bus, and the upload of a cloud dictation fails
// against FakeCloud.
#include "app/ErrorNotifier.h"
#include "app/TrayController.h"
#include "core/DictationFixture.h"
#include "platform/desktop/FreedesktopNotifications.h"
#include "speech/engines/TranscriptionEnginePreference.h"
#include "ui/shell/MenuBarViewModel.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QObject>

#include <algorithm>

namespace quorvel::test {

/// org.freedesktop.Notifications as a desktop serves it, recording each Notify call.
class StandInNotificationService : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    struct Call {
        QString appName;
        uint replacesId = 0;
        QString icon;
        QString summary;
        QString body;
        uint answeredId = 0;
    };

    explicit StandInNotificationService(QStringList capabilities)
        : m_capabilities(std::move(capabilities)) {}

    QList<Call> calls;

public Q_SLOTS:
    QStringList GetCapabilities() { return m_capabilities; }
    uint Notify(const QString& appName, uint replacesId, const QString& icon, const QString& summary,
                const QString& body, const QStringList&, const QVariantMap&, int) {
        const uint id = replacesId != 0 ? replacesId : ++m_nextId;
        calls.append(Call{appName, replacesId, icon, summary, body, id});
        return id;
    }

private:
    QStringList m_capabilities;
    uint m_nextId = 40;
};

namespace {

using namespace std::chrono_literals;

const QString serviceName = QStringLiteral("org.freedesktop.Notifications");

/// The notifications' log lines while it lives (they still reach the previous handler).
class NotificationLog {
public:
    NotificationLog() {
        s_lines = &m_lines;
        s_previous = qInstallMessageHandler(
            [](QtMsgType type, const QMessageLogContext& context, const QString& text) {
                if (QByteArray(context.category) == "com.quorvel.notifications")
                    s_lines->append(text);
                if (s_previous)
                    s_previous(type, context, text);
            });
    }
    ~NotificationLog() {
        qInstallMessageHandler(s_previous);
        s_lines = nullptr;
    }
    bool contains(const QString& fragment) const {
        return std::any_of(m_lines.begin(), m_lines.end(),
                           [&](const QString& line) { return line.contains(fragment); });
    }

private:
    QStringList m_lines;
    static inline QStringList* s_lines = nullptr;
    static inline QtMessageHandler s_previous = nullptr;
};

class ErrorNotificationDesktopTest : public DictationFixture {
public:
    void SetUp() override {
        if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
            GTEST_SKIP() << "needs the desktop session's bus (scripts/desktop-session)";
        DictationFixture::SetUp();
        speech->setPreferredEngine(TranscriptionEnginePreference::cloud);
    }

    void TearDown() override {
        if (IsSkipped())
            return;
        if (m_serviceBus) {
            m_serviceBus->unregisterService(serviceName);
            QDBusConnection::disconnectFromBus(m_serviceBus->name());
        }
        DictationFixture::TearDown();
    }

    /// Registers the stand-in on a connection of its own, as another program's would be.
    StandInNotificationService& startService(QStringList capabilities) {
        m_service = std::make_unique<StandInNotificationService>(std::move(capabilities));
        m_serviceBus = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("stand-in"));
        EXPECT_TRUE(m_serviceBus->registerObject(QStringLiteral("/org/freedesktop/Notifications"),
                                                 m_service.get(), QDBusConnection::ExportAllSlots));
        EXPECT_TRUE(m_serviceBus->registerService(serviceName));
        return *m_service;
    }

    /// One push-to-talk dictation whose upload the server answers with `status` and `body`.
    void failingDictation(int status, const QString& body) {
        uploadStatus = status;
        uploadText = body;
        ASSERT_TRUE(dictate());
    }

    std::unique_ptr<StandInNotificationService> m_service;
    std::optional<QDBusConnection> m_serviceBus;
};

TEST_F(ErrorNotificationDesktopTest, EachFailureShowsInThePanelAndReplacesTheLastNotification) {
    StandInNotificationService& service =
        startService({QStringLiteral("body"), QStringLiteral("body-markup")});
    FreedesktopNotifications notifications;
    makeState();
    ErrorNotifier notifier(*state, notifications, [this] { return QStringList{*apiKey}; });
    UserDefaults& settings = *defaults;
    TrayController tray(settings, {});
    tray.bind(*state);

    // A server whose error message quotes the key it was sent, in markup.
    failingDictation(401, QStringLiteral(R"({"error": {"message": "<b>sk-test</b> & co"}})"));
    const QString first = QStringLiteral("Transcription failed: API error (401): <b>sk-test</b> & co");
    EXPECT_EQ(state->errorMessage(), first);
    EXPECT_EQ(tray.model().errorMessage(), first);
    ASSERT_TRUE(QTest::qWaitFor([&] { return service.calls.size() == 1; }, 5000));
    const StandInNotificationService::Call shown = service.calls.at(0);
    EXPECT_EQ(shown.appName, QStringLiteral("Quorvel"));
    EXPECT_EQ(shown.icon, QStringLiteral("quorvel"));
    EXPECT_EQ(shown.replacesId, 0u);
    // The service reads markup: the message arrives escaped, so it shows as written; the key the
    // server quoted is cut out.
    EXPECT_EQ(shown.body,
              QStringLiteral("Transcription failed: API error (401): &lt;b&gt;\u2026&lt;/b&gt; &amp; co"));

    // The next dictation clears the message while it runs; its own failure replaces the bubble.
    failingDictation(500, QStringLiteral("internal error"));
    EXPECT_EQ(tray.model().errorMessage(),
              QStringLiteral("Transcription failed: API error (500): internal error"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return service.calls.size() == 2; }, 5000));
    EXPECT_EQ(service.calls.at(1).replacesId, shown.answeredId);

    // A dictation that works leaves no message in the panel and sends nothing.
    uploadStatus = 200;
    uploadText = QStringLiteral("all good now");
    ASSERT_TRUE(dictate());
    EXPECT_FALSE(tray.model().hasError());
    QTest::qWait(200);
    EXPECT_EQ(service.calls.size(), 2);

    // A hold while a dictation is still being processed is said in a bubble of its own, and
    // stands nowhere in the panel.
    uploadDelay = 2000ms;
    press();
    ASSERT_TRUE(driveUntil([this] { return isRecording(); }));
    speak();
    release();
    ASSERT_TRUE(driveUntil([this] { return state->recordingState() == RecordingState::processing; }));
    press();
    drive(800ms);
    release();
    ASSERT_TRUE(QTest::qWaitFor([&] { return service.calls.size() == 3; }, 5000));
    EXPECT_TRUE(service.calls.at(2).body.startsWith(QStringLiteral("Dictation did not start")))
        << service.calls.at(2).body.toStdString();
    EXPECT_FALSE(tray.model().hasError());
    ASSERT_TRUE(driveUntil([this] { return isIdle(); }));
}

TEST_F(ErrorNotificationDesktopTest, WithoutANotificationServiceTheFailureStillShowsInThePanel) {
    ASSERT_FALSE(QDBusConnection::sessionBus().interface()->isServiceRegistered(serviceName).value());
    NotificationLog log;
    FreedesktopNotifications notifications(QDBusConnection::sessionBus(), 1000ms);
    makeState();
    ErrorNotifier notifier(*state, notifications);
    TrayController tray(*defaults, {});
    tray.bind(*state);

    failingDictation(401, QStringLiteral("bad key"));
    EXPECT_EQ(tray.model().errorMessage(), QStringLiteral("Transcription failed: API error (401): bad key"));
    // Its bubble goes nowhere. Until the bus has said so, the bubble is still on its way (two
    // calls, which take their time on a busy machine), and a service starting meanwhile would
    // get it.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return log.contains(QStringLiteral("no notification service answered")); }, 10000));

    // A service that comes up later gets the next failure, unescaped where it reads no markup; the
    // bubble that went nowhere is not sent again.
    StandInNotificationService& service = startService({QStringLiteral("body")});
    failingDictation(401, QStringLiteral("a < b"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !service.calls.isEmpty(); }, 5000));
    EXPECT_EQ(service.calls.constLast().body, QStringLiteral("Transcription failed: API error (401): a < b"));
    EXPECT_EQ(service.calls.size(), 1);
    EXPECT_EQ(tray.model().errorMessage(), QStringLiteral("Transcription failed: API error (401): a < b"));
}

} // namespace
} // namespace quorvel::test

#include "ErrorNotificationDesktopTest.moc"
