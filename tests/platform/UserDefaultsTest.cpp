/*
 * Checks UserDefaults, a settings store opened on a file path, against files in a fresh
 * QTemporaryDir. Registered defaults answer only until a value is stored, and they are never
 * written. Typed getters turn stored text of the wrong type into empty or clamped values, raw
 * bytes survive a reopen, and changed fires once per write or removal. Other tests cover folder
 * and file modes under an open umask, and the StorageProblem and notice when the folder cannot
 * take the file. The last test covers how a malformed file is read, kept beside as .unreadable,
 * and reported only once.
 */
#include "platform/UserDefaults.h"
#include "platform/SettingsKeys.h"
#include "support/FileModes.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <functional>
#include <limits>

#include <unistd.h>

#include <gtest/gtest.h>

using quorvel::UserDefaults;
namespace SettingsKeys = quorvel::SettingsKeys;

namespace {
class UserDefaultsTest : public ::testing::Test {
protected:
    // The Quorvel subfolder does not exist yet, so UserDefaults has to create it.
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
        // A registered default is readable but not stored, so hasStoredValue stays false.
        EXPECT_FALSE(defaults.hasStoredValue(SettingsKeys::showInDock));

        defaults.setValue(SettingsKeys::showInDock, false);
        EXPECT_FALSE(defaults.boolValue(SettingsKeys::showInDock));
        // Removing the stored value brings the registered default back.
        defaults.remove(SettingsKeys::showInDock);
        EXPECT_TRUE(defaults.boolValue(SettingsKeys::showInDock));
        defaults.setValue(SettingsKeys::retentionPeriodDays, 7);
    }
    // Defaults were registered only on the first object. The reopened one sees only what was
    // written: retention 7, and nothing at all for showInDock.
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
    // Stored yes reads as true, while maybe reads as false rather than failing.
    EXPECT_TRUE(defaults.boolValue(QStringLiteral("flag")));
    EXPECT_FALSE(defaults.boolValue(QStringLiteral("odd")));
    // QSettings reads a comma-separated value as a list, so stringValue gives nullopt instead of
    // joined text.
    EXPECT_EQ(defaults.stringValue(QStringLiteral("list")), std::nullopt);
    // nan reads as 0 from both the double and the integer getter.
    EXPECT_EQ(defaults.doubleValue(QStringLiteral("ratio")), 0.0);
    EXPECT_EQ(defaults.integerValue(QStringLiteral("ratio")), 0);
    EXPECT_EQ(defaults.dataValue(QStringLiteral("text")), std::nullopt);
    // Doubles beyond qint64 clamp to its limits: 1e300 gives max and -1e300 gives min.
    EXPECT_EQ(defaults.integerValue(QStringLiteral("huge")), std::numeric_limits<qint64>::max());
    EXPECT_EQ(defaults.integerValue(QStringLiteral("tiny")), std::numeric_limits<qint64>::min());
    EXPECT_EQ(defaults.stringValue(QStringLiteral("missing")), std::nullopt);
}

TEST_F(UserDefaultsTest, RawDataSurvivesAReopenByteForByte) {
    // Twelve bytes, including a NUL, 0xff and a newline, that must round-trip through the INI file
    // exactly.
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
    // changed carries the key as its first argument: one emission for the set and one for the
    // removal.
    QSignalSpy spy(&defaults, &UserDefaults::changed);
    defaults.setValue(SettingsKeys::language, QStringLiteral("de"));
    defaults.remove(SettingsKeys::language);
    ASSERT_EQ(spy.count(), 2);
    EXPECT_EQ(spy.at(0).at(0).toString(), SettingsKeys::language);
    EXPECT_EQ(spy.at(1).at(0).toString(), SettingsKeys::language);
}

namespace {

using quorvel::test::modeOf;
using quorvel::test::setMode;

// The settings hold the scratchpad's text: on a system whose umask lets every account read new
// files, the folder and the file are still the user's alone, whether this run makes them, an older
// run left them open, or the folder is a link the user made (its target is not ours to change).
TEST_F(UserDefaultsTest, FolderAndFileAreTheUsersAloneWhateverTheUmask) {
    // Under umask 022, new folders would get 0755 and files 0644, yet the cases expect 0700 and
    // 0600.
    quorvel::test::ScopedUmask openUmask(022);
    const QString elsewhere = m_dir.filePath(QStringLiteral("dotfiles/Quorvel"));
    struct Case {
        const char* name;
        std::function<void(const QString& folder)> arrange;
        int folderMode; // the mode of the folder path itself (a link keeps its own)
    };
    const Case cases[] = {
        {"made by this run", [](const QString&) {}, 0700},
        {"left open by an older run",
         [](const QString& folder) {
             ASSERT_TRUE(QDir().mkpath(folder));
             ASSERT_TRUE(setMode(folder, 0755));
             QFile file(folder + QStringLiteral("/Quorvel.conf"));
             ASSERT_TRUE(file.open(QIODevice::WriteOnly));
             file.write("[General]\nscratchpad=my words\n");
             file.close();
             ASSERT_TRUE(setMode(file.fileName(), 0644));
         },
         0700},
        {"a link to a folder elsewhere",
         [&elsewhere](const QString& folder) {
             ASSERT_TRUE(QDir().mkpath(elsewhere));
             ASSERT_TRUE(setMode(elsewhere, 0755));
             ASSERT_TRUE(QDir().mkpath(QFileInfo(folder).absolutePath()));
             ASSERT_TRUE(QFile::link(elsewhere, folder));
         },
         0777},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets its own folder, named from the case with spaces as dashes, for example
        // made-by-this-run/Quorvel.
        const QString folder = m_dir.filePath(QString::fromLatin1(c.name).replace(' ', '-') + "/Quorvel");
        c.arrange(folder);
        const QString file = folder + QStringLiteral("/Quorvel.conf");
        {
            UserDefaults defaults(file);
            defaults.setValue(QStringLiteral("scratchpad"), QStringLiteral("what I said"));
            EXPECT_FALSE(defaults.lastWriteFailed());
            EXPECT_EQ(modeOf(folder), c.folderMode);
            EXPECT_EQ(modeOf(file), 0600);
        }
        // A fresh UserDefaults reading the value back shows the write reached the file despite the
        // mode changes.
        EXPECT_EQ(UserDefaults(file).stringValue(QStringLiteral("scratchpad")),
                  QStringLiteral("what I said"));
    }
    EXPECT_EQ(modeOf(elsewhere), 0755);
}

TEST_F(UserDefaultsTest, SettingsThatCannotBeSavedSaySoWithTheFolder) {
    using Problem = UserDefaults::StorageProblem;
    struct Case {
        const char* name;
        QString folder;
        std::function<void()> arrange;
        Problem problem;
    };
    const QString base = m_dir.path();
    // Puts a plain file at path after creating its parent folders, so no folder can be made there.
    const auto plainFile = [](const QString& path) {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("not a folder");
    };
    // In the blocked case, blocked/sub is a file, so blocked/sub/Quorvel cannot be created. That
    // yields notWritable rather than folderIsFile.
    QList<Case> cases = {
        {"a plain file where the folder goes", base + "/file/Quorvel",
         [&] { plainFile(base + "/file/Quorvel"); }, Problem::folderIsFile},
        {"no folder can be made", base + "/blocked/sub/Quorvel", [&] { plainFile(base + "/blocked/sub"); },
         Problem::notWritable},
        {"a folder that takes files", base + "/fine/Quorvel", [] {}, Problem::none},
    };
    // Root writes into a read-only folder all the same.
    if (::geteuid() != 0)
        cases.append({"a read-only folder", base + "/readonly/Quorvel",
                      [&] {
                          QDir().mkpath(base + "/readonly/Quorvel");
                          setMode(base + "/readonly/Quorvel", 0500);
                      },
                      Problem::notWritable});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.arrange();
        UserDefaults defaults(c.folder + QStringLiteral("/Quorvel.conf"));
        EXPECT_EQ(defaults.storageProblem(), c.problem);
        // folderPath names the intended folder even when it could not be made, and any notice
        // quotes it.
        EXPECT_EQ(defaults.folderPath(), c.folder);
        if (c.problem == Problem::none) {
            EXPECT_TRUE(defaults.storageNotice().isEmpty());
        } else {
            EXPECT_TRUE(defaults.storageNotice().contains(c.folder))
                << defaults.storageNotice().toStdString();
            EXPECT_TRUE(defaults.storageNotice().startsWith(QStringLiteral("Settings are not being saved")));
        }
        // The value still reads back for the rest of the run.
        defaults.setValue(QStringLiteral("isOnboardingComplete"), true);
        EXPECT_TRUE(defaults.boolValue(QStringLiteral("isOnboardingComplete")));
        setMode(c.folder, 0700);
    }
}

// A file Qt's reader stumbles on is read as far as it goes, and the original is kept beside it
// before anything is written; the user hears of it once, not again on the next start.
TEST_F(UserDefaultsTest, AMalformedFileIsKeptBesideBeforeAnyWriteAndToldOnce) {
    // A valid key, a line with no '=', and bytes that are not valid UTF-8.
    const QByteArray original(
        "[General]\nisOnboardingComplete=true\nthis line is no setting\n\xff\xfe\x01\n");
    QDir().mkpath(QFileInfo(filePath()).absolutePath());
    {
        QFile file(filePath());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(original);
    }
    const QString kept = filePath() + QStringLiteral(".unreadable");
    {
        // Opening reads the valid key, copies the original bytes to .unreadable with mode 0600,
        // and names the copy in the notice.
        UserDefaults defaults(filePath());
        EXPECT_TRUE(defaults.boolValue(QStringLiteral("isOnboardingComplete")));
        EXPECT_EQ(defaults.keptOriginalPath(), kept);
        EXPECT_TRUE(defaults.storageNotice().contains(kept));
        QFile copy(kept);
        ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
        EXPECT_EQ(copy.readAll(), original);
        EXPECT_EQ(modeOf(kept), 0600);
    }
    // Nothing was saved, so the same file comes again: it is kept already and not told again.
    {
        UserDefaults again(filePath());
        EXPECT_TRUE(again.keptOriginalPath().isEmpty());
        EXPECT_TRUE(again.storageNotice().isEmpty());
        // This write rewrites the file. The kept copy must still hold the original bytes
        // afterwards, not be overwritten.
        again.setValue(QStringLiteral("language"), QStringLiteral("de"));
    }
    QFile copy(kept);
    ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
    EXPECT_EQ(copy.readAll(), original);
    // After the rewrite the file reads cleanly: no notice, the old key survives, and the new one
    // is present.
    UserDefaults rewritten(filePath());
    EXPECT_TRUE(rewritten.storageNotice().isEmpty());
    EXPECT_TRUE(rewritten.boolValue(QStringLiteral("isOnboardingComplete")));
    EXPECT_EQ(rewritten.stringValue(QStringLiteral("language")), QStringLiteral("de"));
}

} // namespace
