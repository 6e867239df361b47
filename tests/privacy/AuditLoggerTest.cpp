/*
 * Tests AuditLogger by pointing it at a fresh temporary folder, driving it with a VirtualClock
 * fixed at marchSecond, and reading the written files back byte by byte after flush. The helpers
 * read files, split them into entry lines and set modification times. AuditMessages captures the
 * logger's critical messages so failure cases can count them. The tests cover the line format and
 * escaping, stored event names, timestamps taken at call time, size rotation and same-second file
 * names, expiry by age, writes finishing on flush, destruction and application quit, concurrent
 * callers, recovery after unwritable places, file modes, and refusal to follow links.
 */
#include "privacy/AuditLogger.h"
#include "support/FileModes.h"
#include "support/VirtualClock.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <mutex>
#include <thread>

using namespace quorvel;
using namespace std::chrono_literals;
using quorvel::test::VirtualClock;

namespace {

// The 750 ms are not written: every expected timestamp below reads 08:15:00Z.
const QDateTime marchSecond = QDateTime(QDate(2026, 3, 2), QTime(8, 15, 0, 750), Qt::UTC);

// A file that cannot be opened reads as an empty array, so a missing file shows up as a failed
// comparison rather than an error.
QByteArray readAll(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

// Splitting text that ends in a newline leaves an empty last element, which is dropped so the
// count equals the entries. For example, "a\nb\n" splits into "a", "b", "" and counts 2, and an
// empty file counts 0.
QList<QByteArray> linesOf(const QString& path) {
    QList<QByteArray> lines = readAll(path).split('\n');
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

// The file must be open to set its time. A failed ASSERT in a void helper returns only from the
// helper, not from the test.
void setModified(const QString& path, const QDateTime& moment) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite)) << path.toStdString();
    ASSERT_TRUE(file.setFileTime(moment, QFileDevice::FileModificationTime));
}

// The file is closed before its time is set so the pending write cannot update the modification
// time afterwards.
void touch(const QString& path, const QDateTime& modified) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("x\n");
    file.close();
    setModified(path, modified);
}

// Collects the messages of the audit log's category, from whichever thread logs them.
struct AuditMessages {
    // These members are static because the handler must be a plain function pointer with no object
    // to reach.
    static inline std::mutex mutex;
    static inline QStringList messages;
    static inline QtMessageHandler previous = nullptr;

    // The list is cleared under the lock so each case starts with zero captured errors.
    AuditMessages() {
        std::lock_guard lock(mutex);
        messages.clear();
        previous = qInstallMessageHandler(&handle);
    }
    // Restores whatever handler was installed before, in reverse order of installation.
    ~AuditMessages() { qInstallMessageHandler(previous); }

    // Only critical messages in the audit category are kept. Every other message is dropped, not
    // passed to the previous handler.
    static void handle(QtMsgType type, const QMessageLogContext& context, const QString& message) {
        if (context.category && QByteArray(context.category) == "com.quorvel.audit" &&
            type == QtCriticalMsg) {
            std::lock_guard lock(mutex);
            messages << message;
        }
    }
    // Returns a copy taken under the lock, so callers never read the list while another thread
    // appends to it.
    static QStringList errors() {
        std::lock_guard lock(mutex);
        return messages;
    }
};

class AuditLoggerTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(root.isValid());
        clock.setWallTime(marchSecond);
    }
    // The folder sits two levels below the temporary root and does not exist yet, so the logger
    // must create missing parents. Tests that need it beforehand call mkpath.
    QString folder() const { return root.filePath(QStringLiteral("data/com.quorvel.app")); }
    QString live() const { return folder() + QStringLiteral("/audit.log"); }

    QTemporaryDir root;
    VirtualClock clock;
};

TEST_F(AuditLoggerTest, WritesOneCompactSortedLinePerCallInCallOrder) {
    AuditLogger logger(folder(), &clock);
    logger.logAppLaunch();
    logger.logRecordingStarted();
    // Seconds are written with two decimals, so 3.14159 becomes "3.14".
    logger.logRecordingStopped(3.14159);
    logger.logTranscriptionRequested(48213, QStringLiteral("whisper-api"));
    // The first argument is stored as wordCount and the second as latencyMs.
    logger.logTranscriptionReceived(12, 845);
    logger.logAIProcessingRequested(QStringLiteral("gpt-4o-mini"));
    // The arguments are stored as inputTokens 120, outputTokens 34 and latencyMs 910.
    logger.logAIProcessingReceived(120, 34, 910);
    // logError sets outcome "failure", uses its first argument as the resource, and stores the
    // second as errorDetails.
    logger.logError(QStringLiteral("dataRetention"), QStringLiteral("temp-file-removal-failed"));
    logger.log(AuditEventType::dataDeleted, QStringLiteral("system"), QStringLiteral("dataRetention"),
               QStringLiteral("success"),
               {{QStringLiteral("tempFilesRemoved"), QStringLiteral("0")},
                {QStringLiteral("transcriptionsDeleted"), QStringLiteral("2")}});
    // Escaping: quotes, backslash, every slash, the short control escapes, other control
    // characters as \u00xx, and UTF-8 as it is.
    logger.log(AuditEventType::settingsChanged, QStringLiteral("user"), QStringLiteral("a/b"),
               QStringLiteral("success"),
               {{QStringLiteral("z"), QStringLiteral("\"q\" \\ \n\r\t\b\f") + QChar(0x01) + QChar(0x1f)},
                {QStringLiteral("A"), QStringLiteral("caf\u00e9 \u2014 https://x.y/")}});
    // Reading only after a successful flush matters, because the quit test below shows writes can
    // still be pending when the log calls return.
    ASSERT_TRUE(logger.flush());

    // The timestamp key sorts last, so every line ends with this same tail and its newline.
    const QByteArray ts = "\"timestamp\":\"2026-03-02T08:15:00Z\"}\n";
    const QByteArray expected =
        "{\"actor\":\"system\",\"eventType\":\"appLaunch\",\"metadata\":{},\"outcome\":\"success\","
        "\"resource\":\"app\"," +
        ts +
        "{\"actor\":\"user\",\"eventType\":\"recordingStarted\",\"metadata\":{},\"outcome\":\"success\","
        "\"resource\":\"recording\"," +
        ts +
        "{\"actor\":\"user\",\"eventType\":\"recordingStopped\",\"metadata\":{\"durationSeconds\":\"3.14\"},"
        "\"outcome\":\"success\",\"resource\":\"recording\"," +
        ts +
        "{\"actor\":\"system\",\"eventType\":\"transcriptionRequested\",\"metadata\":{\"audioSizeBytes\":"
        "\"48213\",\"engine\":\"whisper-api\"},\"outcome\":\"success\",\"resource\":\"transcription\"," +
        ts +
        "{\"actor\":\"system\",\"eventType\":\"transcriptionReceived\",\"metadata\":{\"latencyMs\":\"845\","
        "\"wordCount\":\"12\"},\"outcome\":\"success\",\"resource\":\"transcription\"," +
        ts +
        "{\"actor\":\"system\",\"eventType\":\"aiProcessingRequested\",\"metadata\":{\"engine\":\"gpt-4o-"
        "mini\"},\"outcome\":\"success\",\"resource\":\"aiProcessing\"," +
        ts +
        "{\"actor\":\"system\",\"eventType\":\"aiProcessingReceived\",\"metadata\":{\"inputTokens\":\"120\","
        "\"latencyMs\":\"910\",\"outputTokens\":\"34\"},\"outcome\":\"success\",\"resource\":"
        "\"aiProcessing\"," +
        ts +
        "{\"actor\":\"system\",\"eventType\":\"error\",\"metadata\":{\"errorDetails\":\"temp-file-removal-"
        "failed\"},\"outcome\":\"failure\",\"resource\":\"dataRetention\"," +
        ts +
        "{\"actor\":\"system\",\"eventType\":\"dataDeleted\",\"metadata\":{\"tempFilesRemoved\":\"0\","
        "\"transcriptionsDeleted\":\"2\"},\"outcome\":\"success\",\"resource\":\"dataRetention\"," +
        ts +
        "{\"actor\":\"user\",\"eventType\":\"settingsChanged\",\"metadata\":{\"A\":\"caf\xc3\xa9 "
        "\xe2\x80\x94 https:\\/\\/x.y\\/\",\"z\":\"\\\"q\\\" \\\\ "
        "\\n\\r\\t\\b\\f\\u0001\\u001f\"},\"outcome\":\"success\",\"resource\":\"a\\/b\"," +
        ts;
    // Comparing as std::string makes a failure print both texts in full.
    EXPECT_EQ(readAll(live()).toStdString(), expected.toStdString());

    // Every line reads back as the entry it was written from.
    const QList<QByteArray> lines = linesOf(live());
    ASSERT_EQ(lines.size(), 10);
    // The last line, which carries every escape, must parse back to the exact resource and
    // metadata that were logged.
    const auto last = AuditLogEntry::fromJson(lines.last());
    ASSERT_TRUE(last.has_value());
    EXPECT_EQ(last->resource, QStringLiteral("a/b"));
    EXPECT_EQ(last->metadata.at(QStringLiteral("z")),
              QStringLiteral("\"q\" \\ \n\r\t\b\f") + QChar(0x01) + QChar(0x1f));
    // The parsed entry serialises to the same bytes as the stored line, so a write and read round
    // trip loses nothing.
    EXPECT_EQ(last->toJson() + '\n', lines.last() + '\n');
}

TEST_F(AuditLoggerTest, EventKindsKeepTheirStoredNames) {
    const char* names[] = {"appLaunch",
                           "appClose",
                           "recordingStarted",
                           "recordingStopped",
                           "transcriptionRequested",
                           "transcriptionReceived",
                           "aiProcessingRequested",
                           "aiProcessingReceived",
                           "textInserted",
                           "settingsChanged",
                           "dataDeleted",
                           "dataExported",
                           "privacyModeToggled",
                           "error"};
    // Names pair with kinds by index, so a kind added or reordered without updating this list
    // fails here.
    ASSERT_EQ(std::size(names), allAuditEventTypes.size());
    for (std::size_t i = 0; i < allAuditEventTypes.size(); ++i) {
        EXPECT_EQ(toRawValue(allAuditEventTypes[i]), QLatin1String(names[i]));
        EXPECT_EQ(auditEventTypeFromRawValue(QString::fromLatin1(names[i])), allAuditEventTypes[i]);
    }
    // Lookup is case-sensitive: a capitalised name gives no kind.
    EXPECT_FALSE(auditEventTypeFromRawValue(u"AppLaunch").has_value());
}

TEST_F(AuditLoggerTest, TimeStampIsTheCallersMomentNotTheWrite) {
    AuditLogger logger(folder(), &clock);
    logger.logAppLaunch();
    // 08:15 on March 2 plus 49 hours is 09:15 on March 4, the time the second line must carry.
    clock.advance(std::chrono::hours(49));
    logger.logAppLaunch();
    ASSERT_TRUE(logger.flush());
    const QList<QByteArray> lines = linesOf(live());
    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE(lines[0].contains("\"timestamp\":\"2026-03-02T08:15:00Z\""));
    EXPECT_TRUE(lines[1].contains("\"timestamp\":\"2026-03-04T09:15:00Z\""));
}

TEST_F(AuditLoggerTest, RotatesAtTheSizeLimitWithoutOverwritingAFileOfTheSameSecond) {
    // Every line has the same length, so a limit of two lines is reached exactly.
    const qsizetype lineLength =
        AuditLogEntry{
            AuditLogEntry::formatTimestamp(marchSecond), "appLaunch", "system", "app", "success", {}}
            .toJson()
            .size() +
        1;
    // With a limit of exactly two lines, rotation happens when the live file has reached the limit
    // before the next write.
    AuditLogger logger(folder(), &clock, static_cast<std::uint64_t>(2 * lineLength));
    for (int i = 0; i < 5; ++i)
        logger.logAppLaunch();
    ASSERT_TRUE(logger.flush());

    // 1, 2 -> full at exactly the limit; 3 rotates; 4 fills; 5 rotates again in the same second.
    const QString first = folder() + QStringLiteral("/audit-2026-03-02T08-15-00Z.log");
    const QString second = folder() + QStringLiteral("/audit-2026-03-02T08-15-00Z-1.log");
    EXPECT_EQ(linesOf(first).size(), 2);
    EXPECT_EQ(linesOf(second).size(), 2);
    EXPECT_EQ(linesOf(live()).size(), 1);
    // Exactly three files exist, so no rotated file was overwritten.
    EXPECT_EQ(QDir(folder()).entryList(QDir::Files).size(), 3);
    EXPECT_FALSE(QFileInfo(first).fileName().contains(QLatin1Char(':')));

    // A later second gets the plain name.
    clock.advance(1s);
    logger.logAppLaunch();
    logger.logAppLaunch();
    ASSERT_TRUE(logger.flush());
    // The live file held entry 5, entry 6 fills it to the limit, and entry 7 rotates it under the
    // new second's unsuffixed name.
    EXPECT_EQ(linesOf(folder() + QStringLiteral("/audit-2026-03-02T08-15-01Z.log")).size(), 2);
}

TEST_F(AuditLoggerTest, DefaultLimitIsTenMebibytes) {
    // 10 × 1024 × 1024 = 10,485,760 bytes.
    EXPECT_EQ(AuditLogger::defaultMaxFileSizeBytes, 10'485'760u);
    EXPECT_EQ(AuditLogger::retentionDays, 365);
    AuditLogger logger(folder(), &clock);
    EXPECT_EQ(logger.maxFileSizeBytes(), 10'485'760u);

    // A live file of exactly the limit is moved aside before the next entry.
    ASSERT_TRUE(QDir().mkpath(folder()));
    QFile file(live());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The padding holds no newline, so it and the entry appended next count as a single line.
    ASSERT_TRUE(file.resize(10'485'760 - 1));
    file.close();
    // Limit minus one is below the limit, so this entry is appended even though the file passes
    // the limit. The next entry then triggers rotation.
    logger.logAppLaunch();
    ASSERT_TRUE(logger.flush());
    EXPECT_EQ(linesOf(live()).size(), 1) << "one byte short of the limit: no rotation";
    logger.logAppLaunch();
    ASSERT_TRUE(logger.flush());
    EXPECT_EQ(linesOf(live()).size(), 1);
    EXPECT_TRUE(QFileInfo::exists(folder() + QStringLiteral("/audit-2026-03-02T08-15-00Z.log")));
}

TEST_F(AuditLoggerTest, ExpiresOnlyRotatedFilesOlderThan365Days) {
    ASSERT_TRUE(QDir().mkpath(folder()));
    const QDateTime now = clock.currentDateTimeUtc();
    // Only entries 253 to 256 match the rotated pattern. The files in the loop are older still but
    // must survive, since their names are not rotated logs.
    const QDateTime cutoff = now.addDays(-365);
    const QString dir = folder() + QLatin1Char('/');
    touch(dir + "audit-2025-01-01T00-00-00Z.log", cutoff.addSecs(-1));
    touch(dir + "audit-2025-01-02T00-00-00Z-1.log", cutoff.addSecs(-1));
    // A file exactly at the cutoff is kept at start and expires after one more second. The names
    // carry no date, so the decision rests on modification time.
    touch(dir + "audit-edge.log", cutoff);
    touch(dir + "audit-recent.log", now.addDays(-2));
    for (const char* kept : {"audit.log", "audit-notes.txt", "audit.log.1", ".audit-hidden.log", "other.log"})
        touch(dir + kept, cutoff.addDays(-30));

    {
        AuditLogger logger(folder(), &clock); // expires once when it starts
        ASSERT_TRUE(logger.flush());
        // The listing is taken after flush. Only the two rotated files older than the cutoff are
        // gone.
        EXPECT_EQ(QDir(folder()).entryList(QDir::Files | QDir::Hidden, QDir::Name),
                  QStringList({".audit-hidden.log", "audit-edge.log", "audit-notes.txt", "audit-recent.log",
                               "audit.log", "audit.log.1", "other.log"}));

        clock.advance(1s);
        logger.cleanupOldLogs();
        ASSERT_TRUE(logger.flush());
    }
    EXPECT_FALSE(QFileInfo::exists(dir + "audit-edge.log"));
    EXPECT_TRUE(QFileInfo::exists(dir + "audit-recent.log"));
    // Seven files minus audit-edge.log leaves six.
    EXPECT_EQ(QDir(folder()).entryList(QDir::Files | QDir::Hidden).size(), 6);
}

TEST_F(AuditLoggerTest, FlushAndDestructionWriteEverythingQueued) {
    constexpr int count = 3000;
    {
        AuditLogger logger(folder(), &clock);
        for (int i = 0; i < count; ++i)
            logger.logRecordingStopped(i);
        // The first batch is flushed explicitly. The second batch has no flush, so the destructor
        // must write it.
        ASSERT_TRUE(logger.flush());
        EXPECT_EQ(linesOf(live()).size(), count);
        for (int i = 0; i < count; ++i)
            logger.logRecordingStopped(i);
    }
    const QList<QByteArray> lines = linesOf(live());
    ASSERT_EQ(lines.size(), 2 * count);
    // The last value, 2999, is written as "2999.00".
    EXPECT_TRUE(lines.last().contains("\"durationSeconds\":\"2999.00\""));
}

TEST_F(AuditLoggerTest, SharedLoggerWritesIntoTheDataFolderAndFlushesWhenTheApplicationQuits) {
    AuditLogger& shared = AuditLogger::shared();
    // shared() returns the same instance on every call.
    EXPECT_EQ(&shared, &AuditLogger::shared());
    const QString expectedFolder = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
                                   QStringLiteral("/com.quorvel.app");
    EXPECT_EQ(shared.logDirectory(), expectedFolder);
    // Checks that the data location lies under XDG_DATA_HOME as set for the test run.
    ASSERT_TRUE(expectedFolder.startsWith(qEnvironmentVariable("XDG_DATA_HOME")));

    ASSERT_TRUE(shared.flush());
    // The shared file may already hold lines from earlier runs, so only the growth is checked.
    const qsizetype before = linesOf(shared.logFilePath()).size();
    constexpr int count = 3000;
    for (int i = 0; i < count; ++i)
        shared.logRecordingStarted();
    // The event loop ends at once; the writes are not done yet unless quitting waits for them.
    QTimer::singleShot(0, [] { QCoreApplication::quit(); });
    QCoreApplication::exec();
    EXPECT_EQ(linesOf(shared.logFilePath()).size(), before + count);
}

TEST_F(AuditLoggerTest, CallsFromManyThreadsEachLandAsOneWholeLine) {
    AuditLogger logger(folder());
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        // Each thread logs its own index as wordCount, so every line can be traced back to its
        // thread.
        threads.emplace_back([&logger, t] {
            for (int i = 0; i < 250; ++i)
                logger.logTranscriptionReceived(t, i);
        });
    }
    for (auto& thread : threads)
        thread.join();
    ASSERT_TRUE(logger.flush());
    const QList<QByteArray> lines = linesOf(live());
    // 4 threads × 250 calls = 1000 lines. Every line must parse, so no two writes interleaved.
    ASSERT_EQ(lines.size(), 1000);
    std::map<QString, int> perThread;
    for (const QByteArray& line : lines) {
        const auto entry = AuditLogEntry::fromJson(line);
        ASSERT_TRUE(entry.has_value()) << line.toStdString();
        ++perThread[entry->metadata.at(QStringLiteral("wordCount"))];
    }
    EXPECT_EQ(perThread, (std::map<QString, int>{{"0", 250}, {"1", 250}, {"2", 250}, {"3", 250}}));
}

TEST_F(AuditLoggerTest, UnwritablePlacesDropEntriesWithOneErrorAndRecover) {
    struct Case {
        const char* name;
        std::function<QString(const QString& base)> breakIt; // returns the log folder
        std::function<void(const QString& base)> mendIt;
    };
    const Case cases[] = {
        {"folder under a plain file",
         [](const QString& base) {
             // A regular file named blocker makes the log folder's parent a file, so the folder
             // cannot be created.
             touch(base + "/blocker", QDateTime::currentDateTimeUtc());
             return base + "/blocker/com.quorvel.app";
         },
         [](const QString& base) { QFile::remove(base + "/blocker"); }},
        {"full disk",
         [](const QString& base) {
             QDir().mkpath(base + "/com.quorvel.app");
             // The live file is a link to /dev/full, so no entry can be stored there.
             QFile::link("/dev/full", base + "/com.quorvel.app/audit.log");
             return base + "/com.quorvel.app";
         },
         [](const QString& base) { QFile::remove(base + "/com.quorvel.app/audit.log"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets its own base folder, such as "full-disk".
        const QString base = root.filePath(QString::fromLatin1(c.name).replace(' ', '-'));
        ASSERT_TRUE(QDir().mkpath(base));
        AuditMessages messages;
        const QString logFolder = c.breakIt(base);
        AuditLogger logger(logFolder, &clock);
        for (int i = 0; i < 5; ++i)
            logger.logAppLaunch();
        ASSERT_TRUE(logger.flush());
        // Five entries are dropped but only one error is reported, so the failure is not repeated
        // per entry.
        EXPECT_EQ(messages.errors().size(), 1) << messages.errors().join('\n').toStdString();
        if (!messages.errors().isEmpty()) {
            EXPECT_TRUE(messages.errors().first().startsWith("AuditLogger: "));
        }

        c.mendIt(base);
        logger.logRecordingStarted();
        ASSERT_TRUE(logger.flush());
        // After mending, only the new entry is present: the five dropped entries are not retried.
        const QList<QByteArray> lines = linesOf(logFolder + "/audit.log");
        ASSERT_EQ(lines.size(), 1);
        EXPECT_TRUE(lines.first().contains("recordingStarted"));
    }
}

// The log records each recording and request: on a system whose umask lets every account read
// new files, its folder and file are the user's alone, also when an older run left them open.
TEST_F(AuditLoggerTest, FolderAndFileAreTheUsersAloneWhateverTheUmask) {
    // With umask 022, new folders would default to 0755 and new files to 0644, so the modes
    // checked below must come from the logger itself.
    quorvel::test::ScopedUmask openUmask(022);
    for (const bool leftOpen : {false, true}) {
        SCOPED_TRACE(leftOpen ? "left open by an older run" : "made by this run");
        const QString logFolder = root.filePath(leftOpen ? "open/com.quorvel.app" : "new/com.quorvel.app");
        if (leftOpen) {
            ASSERT_TRUE(QDir().mkpath(logFolder));
            touch(logFolder + "/audit.log", QDateTime::currentDateTimeUtc());
            // The older run's open modes are set explicitly, since touch's modes depend on the
            // umask.
            ASSERT_TRUE(quorvel::test::setMode(logFolder, 0755));
            ASSERT_TRUE(quorvel::test::setMode(logFolder + "/audit.log", 0644));
        }
        {
            AuditLogger logger(logFolder, &clock);
            logger.logAppLaunch();
            ASSERT_TRUE(logger.flush());
        }
        EXPECT_EQ(quorvel::test::modeOf(logFolder), 0700);
        EXPECT_EQ(quorvel::test::modeOf(logFolder + "/audit.log"), 0600);
        // In the left-open pass, touch's "x\n" line stays and the entry follows it, so the
        // existing file is reused, not replaced.
        EXPECT_EQ(linesOf(logFolder + "/audit.log").size(), leftOpen ? 2 : 1);
    }
}

// A link where the live file goes is never written through (it could lead anywhere).
TEST_F(AuditLoggerTest, NeverWritesThroughALink) {
    quorvel::test::ScopedUmask openUmask(022);
    const QString elsewhere = root.filePath("elsewhere.txt");
    touch(elsewhere, QDateTime::currentDateTimeUtc());
    ASSERT_TRUE(quorvel::test::setMode(elsewhere, 0644));
    ASSERT_TRUE(QDir().mkpath(folder()));
    // The live file's place is taken by a link to a world-readable file outside the log folder.
    ASSERT_TRUE(QFile::link(elsewhere, live()));
    AuditLogger logger(folder(), &clock);
    logger.logAppLaunch();
    ASSERT_TRUE(logger.flush());
    // The target's content and mode are unchanged: nothing was appended through the link and its
    // mode was not narrowed.
    EXPECT_EQ(readAll(elsewhere), QByteArray("x\n"));
    EXPECT_EQ(quorvel::test::modeOf(elsewhere), 0644);
}

} // namespace
