#include "app/SingleInstance.h"

#include <QCoreApplication>
#include <QFile>
#include <QSysInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace quorvel::test {
namespace {

using namespace std::chrono_literals;

TEST(SingleInstanceTest, FirstStartListensAndTakesOverAStaleLock) {
    QTemporaryDir dir;
    {
        // The lock of a program that crashed: its process no longer exists.
        QFile stale(dir.filePath(QStringLiteral("quorvel.lock")));
        ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
        stale.write("2147483646\nquorvel\n" + QSysInfo::machineHostName().toUtf8() + "\n");
    }
    QFile leftover(dir.filePath(QStringLiteral("quorvel.socket")));
    ASSERT_TRUE(leftover.open(QIODevice::WriteOnly));
    leftover.close();

    SingleInstance first(dir.path());
    EXPECT_EQ(first.claim(1s), SingleInstance::Role::primary) << first.errorText().toStdString();
}

TEST(SingleInstanceTest, ALiveLockWithoutAnAnswerFailsWithAReason) {
    QTemporaryDir dir;
    SingleInstance first(dir.path());
    ASSERT_EQ(first.claim(1s), SingleInstance::Role::primary);
    // The same process asking again: the lock is held and nobody answers on this thread.
    QFile::remove(first.socketPath());
    SingleInstance second(dir.path());
    EXPECT_EQ(second.claim(300ms), SingleInstance::Role::failed);
    EXPECT_FALSE(second.errorText().isEmpty());
}

} // namespace
} // namespace quorvel::test
