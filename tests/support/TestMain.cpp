// Entry of every test executable that may show widgets: gives each run its own XDG folders, so
// tests never touch a real profile, and a QApplication with an event loop for coroutines.
#include "support/TestHome.h"

#include <QApplication>
#include <QTest>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

int main(int argc, char** argv) {
    quorvel::test::TestHome home;
    if (!home.isValid())
        return 2;
    if (!qEnvironmentVariableIsSet("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");

    ::testing::InitGoogleMock(&argc, argv);
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    const int result = RUN_ALL_TESTS();
    // What Qt finishes after a test's last step (a cancelled request's connection closing on its
    // network thread, objects deleted later) ends before the application goes; cut off at exit,
    // it would be reported as a leak.
    QTest::qWait(200);
    return result;
}
