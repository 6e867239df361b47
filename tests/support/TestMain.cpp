// Entry of every test executable that may show widgets: gives each run its own XDG folders, so
// tests never touch a real profile, and a QApplication with an event loop for coroutines.
#include "support/TestHome.h"

#include <QApplication>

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
    return RUN_ALL_TESTS();
}
