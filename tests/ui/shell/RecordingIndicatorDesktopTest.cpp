// The indicator on a real X display: it floats above another application's window without taking
// its focus, so keys keep reaching that application.
#include "DesktopFixtures.h"

#include "platform/x11/X11FrontWindowReader.h"
#include "support/XKeyboard.h"
#include "ui/shell/FloatingPanelController.h"

#include <QProcess>
#include <QTest>

#include <gtest/gtest.h>

namespace quorvel::test {
namespace {

// Runs xwininfo on the window and returns its text, or an empty string if it has not finished
// within 5 s.
QString windowInfo(WId id) {
    QProcess xwininfo;
    xwininfo.start(QStringLiteral("xwininfo"), {QStringLiteral("-id"), QString::number(id)});
    if (!xwininfo.waitForFinished(5000))
        return {};
    return QString::fromLocal8Bit(xwininfo.readAllStandardOutput());
}

TEST(RecordingIndicatorDesktop, FloatsAboveTheFrontApplicationWithoutTakingItsFocus) {
    // Without an X display there is nothing to test against, so the test is skipped rather than
    // failed.
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        GTEST_SKIP() << "needs the desktop session (scripts/desktop-session)";
    XKeyboard keyboard;
    ASSERT_TRUE(keyboard.isValid());
    FixtureProcess field;
    ASSERT_TRUE(field.start(fixtureProgram(QStringLiteral("quorvel_test_textfield")),
                            {QStringLiteral("--title"), QStringLiteral("Quorvel indicator check")}));
    ASSERT_TRUE(field.waitForLine("READY"));
    X11FrontWindowReader front;
    const auto before = front.frontWindow();
    ASSERT_TRUE(before.has_value());
    // The fixture text field must be the front window before the indicator appears, so the later
    // comparisons mean something.
    ASSERT_EQ(before->processId, field.pid());

    FloatingPanelController indicator;
    indicator.show(RecordingState::recording, 0.2f);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(indicator.panel(), 5000));
    // A short wait gives the window manager time to react to the mapped panel before anything is
    // checked.
    QTest::qWait(300);

    const QString info = windowInfo(indicator.panel()->winId());
    // Override-redirect puts the panel outside the window manager's control, so it is drawn above
    // other windows without being given focus.
    EXPECT_TRUE(info.contains(QLatin1String("Override Redirect State: yes"))) << info.toStdString();
    EXPECT_TRUE(info.contains(QLatin1String("Map State: IsViewable"))) << info.toStdString();
    const auto during = front.frontWindow();
    ASSERT_TRUE(during.has_value());
    EXPECT_EQ(during->windowId, before->windowId);

    // Keys typed now must still reach the text field, which reports what it received as base64
    // after a TEXT line.
    keyboard.press("a");
    keyboard.release("a");
    const auto typed = field.waitForLine("TEXT", 5000);
    ASSERT_TRUE(typed.has_value());
    EXPECT_EQ(QByteArray::fromBase64(typed->trimmed()), "a");

    // Hiding the panel must also leave the same window in front.
    indicator.hide();
    QTest::qWait(100);
    const auto after = front.frontWindow();
    ASSERT_TRUE(after.has_value());
    EXPECT_EQ(after->windowId, before->windowId);
}

} // namespace
} // namespace quorvel::test
