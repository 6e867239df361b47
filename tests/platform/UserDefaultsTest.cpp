#include "platform/UserDefaults.h"
#include "platform/SettingsKeys.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <limits>

#include <gtest/gtest.h>

using quorvel::UserDefaults;
namespace SettingsKeys = quorvel::SettingsKeys;

namespace {
class UserDefaultsTest : public ::testing::Test {
protected:
    QString filePath() const { return m_dir.filePath(QStringLiteral("Quorvel/Quorvel.conf")); }
    QTemporaryDir m_dir;
};
} // namespace

TEST_F(UserDefaultsTest, RegisteredDefaultsYieldToStoredValuesAndAreNeverWritten) {
    {
        UserDefaults defaults(filePath());
        defaults.registerDefaults(
            {{SettingsKeys::showInDock, true}, {SettingsKeys::retentionPeriodDays, 30}});
        EXPECT_TRUE(defaults.boolValue(SettingsKeys::showInDock));
        EXPECT_EQ(defaults.integerValue(SettingsKeys::retentionPeriodDays), 30);
        EXPECT_FALSE(defaults.hasStoredValue(SettingsKeys::showInDock));

        defaults.setValue(SettingsKeys::showInDock, false);
        EXPECT_FALSE(defaults.boolValue(SettingsKeys::showInDock));
        defaults.remove(SettingsKeys::showInDock);
        EXPECT_TRUE(defaults.boolValue(SettingsKeys::showInDock));
        defaults.setValue(SettingsKeys::retentionPeriodDays, 7);
    }
    UserDefaults reopened(filePath());
    EXPECT_EQ(reopened.integerValue(SettingsKeys::retentionPeriodDays), 7);
    EXPECT_FALSE(reopened.hasStoredValue(SettingsKeys::showInDock));
    EXPECT_FALSE(reopened.value(SettingsKeys::showInDock).isValid());
}

TEST_F(UserDefaultsTest, StoredValuesOfAnotherTypeReadAsEmptyValues) {
    QDir().mkpath(m_dir.filePath(QStringLiteral("Quorvel")));
    QFile file(filePath());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("[General]\n"
               "count=twelve\n"
               "number=12\n"
               "flag=yes\n"
               "odd=maybe\n"
               "list=a, b\n"
               "ratio=nan\n"
               "text=plain\n"
               "huge=1e300\n"
               "tiny=-1e300\n");
    file.close();

    UserDefaults defaults(filePath());
    defaults.registerDefaults({{QStringLiteral("count"), 5}});
    EXPECT_EQ(defaults.integerValue(QStringLiteral("count")), 0); // the stored text wins, and is no number
    EXPECT_EQ(defaults.integerValue(QStringLiteral("number")), 12);
    EXPECT_TRUE(defaults.boolValue(QStringLiteral("flag")));
    EXPECT_FALSE(defaults.boolValue(QStringLiteral("odd")));
    EXPECT_EQ(defaults.stringValue(QStringLiteral("list")), std::nullopt);
    EXPECT_EQ(defaults.doubleValue(QStringLiteral("ratio")), 0.0);
    EXPECT_EQ(defaults.integerValue(QStringLiteral("ratio")), 0);
    EXPECT_EQ(defaults.dataValue(QStringLiteral("text")), std::nullopt);
    EXPECT_EQ(defaults.integerValue(QStringLiteral("huge")), std::numeric_limits<qint64>::max());
    EXPECT_EQ(defaults.integerValue(QStringLiteral("tiny")), std::numeric_limits<qint64>::min());
    EXPECT_EQ(defaults.stringValue(QStringLiteral("missing")), std::nullopt);
}

TEST_F(UserDefaultsTest, RawDataSurvivesAReopenByteForByte) {
    const QByteArray bytes("\x00\x01\xff{\"a\":1}\n", 12);
    {
        UserDefaults defaults(filePath());
        defaults.setValue(SettingsKeys::hotkeyBindings, bytes);
    }
    UserDefaults reopened(filePath());
    EXPECT_EQ(reopened.dataValue(SettingsKeys::hotkeyBindings), bytes);
}

TEST_F(UserDefaultsTest, EveryWriteAndRemovalSignalsItsKey) {
    UserDefaults defaults(filePath());
    QSignalSpy spy(&defaults, &UserDefaults::changed);
    defaults.setValue(SettingsKeys::language, QStringLiteral("de"));
    defaults.remove(SettingsKeys::language);
    ASSERT_EQ(spy.count(), 2);
    EXPECT_EQ(spy.at(0).at(0).toString(), SettingsKeys::language);
    EXPECT_EQ(spy.at(1).at(0).toString(), SettingsKeys::language);
}
