/*
 * Tests the retention sweep, which deletes transcription records older than a configured number of
 * days and every dismissed record, removes leftover recording files from the recordings folder,
 * and appends one audit line per run. Each test builds a RetentionFixture whose virtual clock sets
 * both the record ages and the daily schedule. Advancing that clock fires the daily run before the
 * next assertion. Results are checked by which records and files remain, and by comparing the
 * audit log byte for byte with lines built by purgeLine.
 */
#include "privacy/DataRetentionManager.h"
#include "models/ModelContainer.h"
#include "models/TranscriptionRepository.h"
#include "platform/SettingsKeys.h"
#include "platform/UserDefaults.h"
#include "privacy/AuditLogger.h"
#include "support/VirtualClock.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace quorvel;
using namespace std::chrono_literals;
using quorvel::test::VirtualClock;

namespace {

// Kept as std::chrono::hours so it can be multiplied, as in 31 * day, and passed straight to
// addRecord.
constexpr auto day = std::chrono::hours(24);

// A real store, recordings folder, settings file and audit log in one temporary folder.
class RetentionFixture {
public:
    // The store and the audit logger get the same virtual clock, so record ages, the cut-off and
    // audit timestamps all derive from one fixed start time. The runtime and tmp folders are
    // created here because files are later written into them.
    RetentionFixture()
        : recordings(RecordingsFolder::Locations{root.filePath("runtime"), root.filePath("tmp")}) {
        clock.setWallTime(QDateTime(QDate(2026, 3, 2), QTime(8, 15, 0), Qt::UTC));
        QDir().mkpath(root.filePath("runtime"));
        QDir().mkpath(root.filePath("tmp"));
        ModelContainer::Options options;
        options.storeFilePath = root.filePath("data/Quorvel.store");
        options.clock = &clock;
        container = ModelContainer::open(options);
        defaults = std::make_unique<UserDefaults>(root.filePath("config/Quorvel.conf"));
        audit = std::make_unique<AuditLogger>(root.filePath("data/com.quorvel.app"), &clock);
    }

    // Back-dates the record by age from the clock's current time. For example, 31 * day becomes
    // 2,678,400 seconds earlier. The insert is checked here so that a failed insert fails the test
    // where it happens, rather than showing up later as a missing record.
    QUuid addRecord(std::chrono::hours age, bool dismissed = false) {
        Transcription record = Transcription::create("raw", "text", std::nullopt, std::nullopt, 1.0, clock);
        record.timestamp = clock.currentDateTimeUtc().addSecs(-std::chrono::seconds(age).count());
        record.isDismissed = dismissed;
        EXPECT_TRUE(container->transcriptions().insert(record));
        return record.id;
    }
    bool hasRecord(const QUuid& id) const { return container->transcriptions().fetch(id).has_value(); }

    // Dereferenced without a check, because the constructor created the runtime folder that the
    // recordings folder is built on.
    QString recordingsPath() { return *recordings.path(); }
    // Each file gets a five-byte body, so no file is empty.
    QString addFile(const QString& folder, const QString& name) {
        const QString path = folder + '/' + name;
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("audio");
        return path;
    }

    // Each call builds a new manager over the same store, folder, settings and log. Tests
    // therefore see the state that earlier managers left behind.
    std::unique_ptr<DataRetentionManager> manager() {
        return std::make_unique<DataRetentionManager>(&container->transcriptions(), recordings,
                                                      defaults.get(), &clock, audit.get());
    }

    // The logger is flushed first so buffered events reach the file. A log file that was never
    // created yields no lines. Splitting on newlines and dropping empty pieces keeps the trailing
    // newline from counting as a line.
    QList<QByteArray> auditLines() {
        EXPECT_TRUE(audit->flush());
        QFile file(audit->logFilePath());
        if (!file.open(QIODevice::ReadOnly))
            return {};
        QList<QByteArray> lines = file.readAll().split('\n');
        lines.removeAll(QByteArray());
        return lines;
    }

    // Declaration order matters: root must exist before the initializer list uses root.filePath
    // for recordings, and clock must exist before the store and logger take its address.
    QTemporaryDir root;
    VirtualClock clock;
    RecordingsFolder recordings;
    std::unique_ptr<ModelContainer> container;
    std::unique_ptr<UserDefaults> defaults;
    std::unique_ptr<AuditLogger> audit;
};

// Builds the exact line expected for a successful run. The keys are in alphabetical order and the
// counts are quoted strings.
QByteArray purgeLine(const char* removedFiles, const char* deletedRecords, const char* timestamp) {
    return QByteArray(
               "{\"actor\":\"system\",\"eventType\":\"dataDeleted\",\"metadata\":{\"tempFilesRemoved\":\"") +
           removedFiles + "\",\"transcriptionsDeleted\":\"" + deletedRecords +
           "\"},\"outcome\":\"success\",\"resource\":\"dataRetention\",\"timestamp\":\"" + timestamp + "\"}";
}

// Joins all lines into one string so that a mismatch prints the whole log.
std::string joined(const QList<QByteArray>& lines) {
    return lines.join('\n').toStdString();
}

// The start run deletes the 31-day record and the dismissed one, giving 2 records, and the one
// leftover file, giving 1 file. The kept files show that the sweep matches only the exact
// lowercase prefix at the start of a visible name, only the lowercase .m4a extension, and only
// inside the recordings folder.
TEST(DataRetentionManagerTest, PurgesAtStartAndDailyButKeepsRecentHistoryAndTheRecordingInProgress) {
    RetentionFixture f;
    const QUuid expired = f.addRecord(31 * day);
    const QUuid recent = f.addRecord(29 * day);
    const QUuid atCutoff = f.addRecord(30 * day);
    const QUuid dismissed = f.addRecord(1h, true);

    const QString folder = f.recordingsPath();
    const QString leftover = f.addFile(folder, "quorvel_1234.m4a");
    const QString inProgress = f.addFile(folder, "quorvel_5678.m4a");
    QStringList kept = {f.addFile(folder, "quorvel_1234.wav"), f.addFile(folder, "my_quorvel_1234.m4a"),
                        f.addFile(folder, "quorvel_1234.M4A"), f.addFile(folder, ".quorvel_hidden.m4a"),
                        // The shared temporary folder belongs to other programs too: never swept.
                        f.addFile(f.root.filePath("tmp"), "quorvel_9999.m4a")};

    auto manager = f.manager();
    // The callback names files a recorder is still writing; the sweep must leave them alone.
    manager->setRecordingsInUse([inProgress] { return QStringList{inProgress}; });
    manager->startCleanupTimer();

    EXPECT_FALSE(f.hasRecord(expired));
    EXPECT_FALSE(f.hasRecord(dismissed));
    EXPECT_TRUE(f.hasRecord(recent));
    // The cut-off is now minus 30 days, and only records strictly older than that are deleted.
    EXPECT_TRUE(f.hasRecord(atCutoff)) << "a record exactly at the cut-off stays";
    EXPECT_FALSE(QFile::exists(leftover));
    EXPECT_TRUE(QFile::exists(inProgress));
    for (const QString& path : kept)
        EXPECT_TRUE(QFile::exists(path)) << path.toStdString();
    EXPECT_EQ(joined(f.auditLines()), joined({purgeLine("1", "2", "2026-03-02T08:15:00Z")}));

    // Nothing more until a day has passed; then each day purges again, also when nothing goes.
    f.clock.advance(day - 1s);
    // One second before the next run, the log still holds only the start run's line.
    EXPECT_EQ(f.auditLines().size(), 1);
    // Second run: atCutoff is now 31 days old and goes, while recent is 30 days old and stays.
    f.clock.advance(1s);
    EXPECT_FALSE(f.hasRecord(atCutoff));
    EXPECT_TRUE(f.hasRecord(recent)) << "29 days + 1 day is exactly at the cut-off";
    // Third run: recent is now 31 days old. The fourth run deletes nothing but still logs 0 and 0.
    f.clock.advance(day);
    EXPECT_FALSE(f.hasRecord(recent));
    f.clock.advance(day);
    EXPECT_EQ(
        joined(f.auditLines()),
        joined({purgeLine("1", "2", "2026-03-02T08:15:00Z"), purgeLine("0", "1", "2026-03-03T08:15:00Z"),
                purgeLine("0", "1", "2026-03-04T08:15:00Z"), purgeLine("0", "0", "2026-03-05T08:15:00Z")}));

    // The recording is finished: the next sweep treats it as a leftover.
    manager->setRecordingsInUse({});
    // Starting the timer again runs a purge at once, at the same clock time as the last daily run,
    // and the timer stays running.
    manager->startCleanupTimer();
    EXPECT_FALSE(QFile::exists(inProgress));
    EXPECT_EQ(f.auditLines().last().toStdString(), purgeLine("1", "0", "2026-03-05T08:15:00Z").toStdString());
    EXPECT_TRUE(manager->isCleanupTimerRunning());
}

// Each case uses a fresh fixture with records aged 40 days, 10 days and 1 hour against the stored
// period. "7" deletes both dated records and " 45 " is trimmed. Negative, unreadable, fractional
// and out-of-range values all behave like 0 and keep both.
TEST(DataRetentionManagerTest, RetentionPeriodSetting) {
    struct Case {
        const char* stored; // nullptr: key absent
        bool keeps40Days;
        bool keeps10Days;
    };
    const Case cases[] = {
        {nullptr, false, true},         // 30 days by default
        {"0", true, true},              // kept for ever
        {"7", false, false},            //
        {" 45 ", true, true},           // read as 45
        {"-5", true, true},             // never a cut-off in the future
        {"abc", true, true},            // unreadable: kept
        {"30.5", true, true},           // not whole days: kept
        {"99999999999999", true, true}, // beyond the calendar: kept
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored ? c.stored : "(absent)");
        RetentionFixture f;
        if (c.stored)
            f.defaults->setValue(SettingsKeys::retentionPeriodDays, QString::fromLatin1(c.stored));
        const QUuid old = f.addRecord(40 * day);
        const QUuid younger = f.addRecord(10 * day);
        const QUuid dismissed = f.addRecord(1h, true);
        // Runs a single sweep directly, without starting the timer.
        f.manager()->performCleanup();
        EXPECT_EQ(f.hasRecord(old), c.keeps40Days);
        EXPECT_EQ(f.hasRecord(younger), c.keeps10Days);
        EXPECT_FALSE(f.hasRecord(dismissed)) << "dismissed records go whatever the period";
    }
}

// With a null store, the timer runs but neither removes files nor logs. Setting the same store
// twice emits transcriptionsChanged only once. The timer started before the store was set still
// uses the store on its next daily run.
TEST(DataRetentionManagerTest, WithoutAStoreNothingIsTouchedOrLogged) {
    RetentionFixture f;
    const QString leftover = f.addFile(f.recordingsPath(), "quorvel_1234.m4a");
    DataRetentionManager manager(nullptr, f.recordings, f.defaults.get(), &f.clock, f.audit.get());
    manager.startCleanupTimer();
    f.clock.advance(day);
    EXPECT_TRUE(QFile::exists(leftover));
    EXPECT_TRUE(f.auditLines().isEmpty());

    QSignalSpy changed(&manager, &DataRetentionManager::transcriptionsChanged);
    manager.setTranscriptions(&f.container->transcriptions());
    manager.setTranscriptions(&f.container->transcriptions());
    EXPECT_EQ(changed.count(), 1);
    f.clock.advance(day);
    EXPECT_FALSE(QFile::exists(leftover)) << "the daily run picks up the store once it is set";
}

// Dropping the table makes both fetches fail. The expired fetch is audited before the dismissed
// one, each with its own errorDetails. The run still ends with a success line whose counts are
// both zero, since no files were added.
TEST(DataRetentionManagerTest, FailedStoreIsAuditedAndCountsAsNothingDeleted) {
    RetentionFixture f;
    f.addRecord(40 * day);
    // Uses the store's own named connection so the drop hits the same database.
    QSqlQuery drop(QSqlDatabase::database(f.container->connectionName()));
    ASSERT_TRUE(drop.exec("DROP TABLE \"Transcription\""));

    f.manager()->performCleanup();
    const QList<QByteArray> lines = f.auditLines();
    ASSERT_EQ(lines.size(), 3);
    EXPECT_TRUE(lines[0].contains("\"errorDetails\":\"fetch-expired-transcriptions-failed\""));
    EXPECT_TRUE(lines[1].contains("\"errorDetails\":\"fetch-dismissed-transcriptions-failed\""));
    EXPECT_EQ(lines[2].toStdString(), purgeLine("0", "0", "2026-03-02T08:15:00Z").toStdString());
}

} // namespace
