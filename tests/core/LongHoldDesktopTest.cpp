// A long push-to-talk hold typing into another process's text field through the X11 key
// synthesizer while the user still physically holds Alt (the default push-to-talk key).

#include "DesktopFixtures.h"
#include "core/LongDictationFixture.h"
#include "platform/backends/PlatformBackends.h"

#include <X11/keysym.h>

using namespace quorvel;
using namespace quorvel::test;
using namespace std::chrono_literals;

namespace {

class LongHoldDesktopTest : public LongDictationFixture {
public:
    void SetUp() override {
        if (qEnvironmentVariableIsEmpty("DISPLAY"))
            GTEST_SKIP() << "needs the desktop session (scripts/desktop-session)";
        LongDictationFixture::SetUp();
        // The production insertion path: clipboard, XTest chords, the real front window.
        clipboard = std::make_unique<ClipboardManager>(m_backends.selections.get());
        inserter = std::make_unique<TextInserter>(clipboard.get(), m_backends.keys.get(),
                                                  m_backends.frontWindow.get(),
                                                  m_backends.clipboardRequests.get(), &clock);
        detector = std::make_unique<FocusedAppDetector>(m_backends.frontWindow.get(), nullptr);
    }
    void TearDown() override {
        if (m_altHeld)
            typeOnPhysicalKeyboard(XK_Alt_L, false);
        LongDictationFixture::TearDown();
    }

    void holdAlt(bool down) {
        ASSERT_TRUE(typeOnPhysicalKeyboard(XK_Alt_L, down));
        m_altHeld = down;
    }

    static QByteArray encoded(const QString& text) { return text.toUtf8().toBase64(); }

    PlatformBackends m_backends = PlatformBackends::forThisSession();
    bool m_altHeld = false;
};

} // namespace

TEST_F(LongHoldDesktopTest, SegmentsTypedWhileAltIsHeldArriveAsPastesAndTheCleanUpReplacesThem) {
    FixtureProcess field;
    ASSERT_TRUE(field.start(fixtureProgram(QStringLiteral("quorvel_test_textfield")), {}));
    ASSERT_TRUE(field.waitForLine("READY"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return inputFocusProcess() == field.pid(); }, 10000));
    makeState();
    commitAnswers = {QStringLiteral("hello there"), QStringLiteral("and the rest")};

    holdAlt(true); // the push-to-talk key, down for the whole hold
    press();
    ASSERT_TRUE(driveUntil([this] { return isRecording(); }));
    talk({speaking(5300ms)});
    ASSERT_TRUE(
        driveUntil([&] { return field.lastLine("TEXT") == encoded(QStringLiteral("hello there")); }, 5s));
    holdAlt(false);
    release();
    ASSERT_TRUE(driveUntil([this] { return settledIdle(); }));

    // Both pieces were undone and the cleaned whole typed in their place.
    ASSERT_TRUE(driveUntil(
        [&] { return field.lastLine("TEXT") == encoded(QStringLiteral("Hello there and the rest.")); }, 5s))
        << QByteArray::fromBase64(field.lastLine("TEXT").value_or(QByteArray())).toStdString();
    EXPECT_EQ(state->lastTranscription(), QStringLiteral("Hello there and the rest."));
}
