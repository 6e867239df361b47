// Entry of the view-model tests, which link Qt Core only: a private XDG home and a
// QCoreApplication (no display, no widgets).
#include "support/TestHome.h"

#include <QCoreApplication>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

int main(int argc, char** argv) {
    quorvel::test::TestHome home;
    if (!home.isValid())
        return 2;
    ::testing::InitGoogleMock(&argc, argv);
    QCoreApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
