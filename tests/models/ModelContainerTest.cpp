/*
 * Tests how ModelContainer::open treats the store file on disk. On a first launch it creates a
 * private, versioned store in WAL mode, and it tightens modes left open by an earlier run. A
 * damaged store is moved aside with its companion files under a time-stamped name and replaced by
 * a fresh one. The container falls back to an in-memory store, with a reason, when the damaged
 * store cannot be moved whole, has a newer schema, is locked, or has no folder. The fixture pins a
 * virtual clock so the moved-aside name can be predicted, and StoreLog captures the store's log
 * lines so each test can check which lines were written.
 */
#include "models/ModelContainer.h"
#include "models/TranscriptionRepository.h"
#include "support/FileModes.h"
#include "support/VirtualClock.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <functional>

using namespace quorvel;

namespace {
// Collects the store's log lines while it lives.
class StoreLog {
public:
    // The pointer is set before the handler is installed because a lambda used as a plain function
    // pointer cannot capture; the handler reaches this object's list only through the static.
    StoreLog() {
        s_lines = &m_lines;
        m_previous = qInstallMessageHandler(
            [](QtMsgType type, const QMessageLogContext& context, const QString& text) {
                // Only messages of this one category are recorded; all other categories are not
                // collected.
                if (QByteArray(context.category) == "com.quorvel.SwiftData")
                    s_lines->append({type, text});
            });
    }
    // The handler that was in place before is restored first, and the pointer is then cleared so
    // that no later message can write into a list that no longer exists.
    ~StoreLog() {
        qInstallMessageHandler(m_previous);
        s_lines = nullptr;
    }
    // Prefix matching lets a test check lines whose tails carry paths or error text that vary from
    // run to run.
    bool has(QtMsgType type, const QString& start) const {
        for (const auto& [lineType, text] : m_lines) {
            if (lineType == type && text.startsWith(start))
                return true;
        }
        return false;
    }
    // Used as the failure message of an expectation, so a failing test prints every captured line,
    // one per line.
    QString all() const {
        QStringList texts;
        for (const auto& line : m_lines)
            texts << line.second;
        return texts.join(QLatin1Char('\n'));
    }

private:
    // Shared by the handler and the live StoreLog; inline static needs no definition outside the
    // class.
    static inline QList<std::pair<QtMsgType, QString>>* s_lines = nullptr;
    QList<std::pair<QtMsgType, QString>> m_lines;
    QtMessageHandler m_previous = nullptr;
};

// Start of the critical line written when the on-disk store is given up; the reason in parentheses
// varies, so tests match only this prefix and check fallbackTail on its own.
const QString fallbackLine = QStringLiteral("SwiftData: on-disk store unrecoverable (");
const QString fallbackTail =
    QStringLiteral("); falling back to in-memory store — data will NOT persist this session");

// A file that cannot be opened hashes to an empty array, so two missing files compare equal.
QByteArray digest(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256);
}

// Runs `statements` on a connection of its own to `path`, closed afterwards.
void runOn(const QString& path, const QStringList& statements) {
    // One fixed connection name, removed after the inner block. The QSqlDatabase and QSqlQuery
    // handles must be destroyed first, because removing a connection that still has live handles
    // leaves it in use.
    const QString name = QStringLiteral("fixture");
    {
        QSqlDatabase database = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        database.setDatabaseName(path);
        // ASSERT_* in a void helper returns only from the helper; the calling test goes on
        // running.
        ASSERT_TRUE(database.open());
        QSqlQuery query(database);
        for (const QString& statement : statements)
            ASSERT_TRUE(query.exec(statement)) << statement.toStdString();
    }
    QSqlDatabase::removeDatabase(name);
}

// Truncates and replaces the whole file; a failed open ends only this helper.
void writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

class ContainerTest : public ::testing::Test {
protected:
    ContainerTest() {
        // The fixed UTC wall time is the source of the ".corrupt-" suffix checked below: year,
        // month and day, then 'T', then hours, minutes and seconds, then 'Z'.
        m_clock.setWallTime(QDateTime(QDate(2026, 5, 4), QTime(3, 2, 1), QTimeZone::utc()));
        m_options.storeFilePath = folder() + QStringLiteral("/Quorvel.store");
        // Keeps the locked-store test short, because open waits this long for the lock before
        // falling back.
        m_options.busyTimeout = std::chrono::milliseconds(100);
        m_options.clock = &m_clock;
    }
    // The store's folder is a subfolder that does not exist yet, so open has to create it.
    QString folder() const { return m_dir.filePath(QStringLiteral("Quorvel")); }
    QString store() const { return m_options.storeFilePath; }
    QStringList filesInFolder() const {
        // QDir::System also lists special entries, and sorting by name makes two listings
        // comparable with ==.
        return QDir(folder()).entryList(QDir::Files | QDir::System, QDir::Name);
    }
    // A fresh id is inserted and read back, so this is true only when both the write and the read
    // work, whether the store is on disk or in memory.
    static bool canSave(ModelContainer& container) {
        const Transcription record = Transcription::create(QStringLiteral("probe"), QString());
        return container.transcriptions().insert(record) &&
               container.transcriptions().fetch(record.id).has_value();
    }

    QTemporaryDir m_dir;
    test::VirtualClock m_clock;
    ModelContainer::Options m_options;
};
} // namespace

TEST_F(ContainerTest, AFirstLaunchCreatesTheFolderAndAVersionedStore) {
    StoreLog log;
    auto container = ModelContainer::open(m_options);
    EXPECT_FALSE(container->isInMemory());
    EXPECT_TRUE(canSave(*container));
    EXPECT_TRUE(log.has(QtInfoMsg, QStringLiteral("SwiftData: opening store at ") + store()));
    EXPECT_TRUE(log.has(QtInfoMsg, QStringLiteral("SwiftData: store opened successfully")));

    QSqlQuery query(QSqlDatabase::database(container->connectionName()));
    ASSERT_TRUE(query.exec(QStringLiteral("PRAGMA user_version")) && query.next());
    EXPECT_EQ(query.value(0).toInt(), 1);
    ASSERT_TRUE(query.exec(QStringLiteral("PRAGMA journal_mode")) && query.next());
    EXPECT_EQ(query.value(0).toString(), QStringLiteral("wal"));
}

// SQLite makes a missing store with the umask's mode, and its log and index files like the store:
// made by us first, the store is private from its first byte, and so are they.
TEST_F(ContainerTest, AFirstLaunchMakesTheStoreAndItsCompanionsPrivateWhateverTheUmask) {
    // With umask 022 a file made by SQLite would get mode 0644, so a result of 0600 shows that the
    // files were created with restricted modes first.
    test::ScopedUmask openUmask(022);
    auto container = ModelContainer::open(m_options);
    ASSERT_TRUE(canSave(*container));
    // The empty suffix stands for the store file itself.
    for (const char* suffix : {"", "-wal", "-shm"}) {
        SCOPED_TRACE(suffix);
        EXPECT_EQ(test::modeOf(store() + QLatin1String(suffix)), 0600);
    }
}

// The history is the user's alone, also when an older run left its folder and files open.
TEST_F(ContainerTest, AStoreLeftOpenToOthersIsClosedAtTheNextStart) {
    test::ScopedUmask openUmask(022);
    // The temporary container is destroyed at the end of this statement, so the open below plays
    // the part of the next start.
    ASSERT_TRUE(canSave(*ModelContainer::open(m_options)));
    ASSERT_TRUE(test::setMode(folder(), 0755));
    ASSERT_TRUE(test::setMode(store(), 0644));
    auto container = ModelContainer::open(m_options);
    EXPECT_TRUE(canSave(*container));
    EXPECT_EQ(test::modeOf(folder()), 0700);
    EXPECT_EQ(test::modeOf(store()), 0600);
}

// Each case damages the store in its own way, and each must end the same way: the store and its
// companions are moved aside unchanged, and a fresh on-disk store is made.
TEST_F(ContainerTest, ADamagedStoreIsMovedAsideWithItsCompanionsAndAFreshOneMade) {
    struct Case {
        const char* name;
        std::function<void(const QString& store)> damage;
    };
    const Case cases[] = {
        {"not a database",
         [](const QString& store) {
             // Plain text with no SQLite header.
             writeFile(store, QByteArray("this is a shopping list, not a store\n").repeated(40));
         }},
        {"tables of another layout",
         [](const QString& store) {
             // A valid SQLite file with the expected user_version but a different table layout, so
             // the version number alone must not count as proof of a good store.
             runOn(store, {QStringLiteral("CREATE TABLE \"Transcription\" (\"id\" TEXT, \"text\" TEXT)"),
                           QStringLiteral("PRAGMA user_version = 1")});
         }},
        {"damaged pages",
         [](const QString& store) {
             {
                 // Default options are used to fill a real store with 200 rows of 200 characters
                 // each. The inner block closes the container before its bytes are overwritten.
                 ModelContainer::Options options;
                 options.storeFilePath = store;
                 auto container = ModelContainer::open(options);
                 for (int i = 0; i < 200; ++i)
                     container->transcriptions().insert(
                         Transcription::create(QString(200, QLatin1Char('a' + i % 26)), QString()));
             }
             QFile file(store);
             ASSERT_TRUE(file.open(QIODevice::ReadWrite));
             // The store must span more than eight 4096-byte pages so that the loop below damages
             // several of them.
             ASSERT_GT(file.size(), 8 * 4096);
             // The first 64 bytes of every 4096-byte block after the first are overwritten, which
             // leaves the file header intact, so the file still looks like a database until its
             // pages are read.
             for (qint64 offset = 4096; offset < file.size(); offset += 4096) {
                 file.seek(offset);
                 file.write(QByteArray(64, '\xA5'));
             }
         }},
    };
    for (const Case& c : cases) {
        // Every case starts from an empty folder, so nothing left by the previous case can affect
        // it.
        QDir(folder()).removeRecursively();
        QDir().mkpath(folder());
        c.damage(store());
        // A journal whose first byte is zero is a finished one (SQLite rolls back a live journal
        // before anyone can look at the store); the shared-memory index holds no records and
        // SQLite may rebuild it, so only its move is checked.
        const QByteArray wal("companion log"), journal = QByteArray(1, '\0') + "companion journal";
        writeFile(store() + QStringLiteral("-wal"), wal);
        writeFile(store() + QStringLiteral("-shm"), "companion index");
        writeFile(store() + QStringLiteral("-journal"), journal);
        // The hash is taken before open so the file moved aside can be shown to be byte-identical.
        const QByteArray damagedBytes = digest(store());
        StoreLog log;

        auto container = ModelContainer::open(m_options);

        // Companion files keep their own suffixes after the moved-aside name, for example aside +
        // "-wal".
        const QString aside = store() + QStringLiteral(".corrupt-20260504T030201Z");
        EXPECT_FALSE(container->isInMemory()) << c.name << "\n" << log.all().toStdString();
        EXPECT_EQ(container->movedAsidePath(), aside) << c.name;
        EXPECT_EQ(digest(aside), damagedBytes) << c.name;
        for (const auto& [suffix, bytes] : {std::pair{"-wal", wal}, std::pair{"-journal", journal}}) {
            QFile companion(aside + QLatin1String(suffix));
            EXPECT_TRUE(companion.open(QIODevice::ReadOnly)) << c.name << suffix;
            EXPECT_EQ(companion.readAll(), bytes) << c.name << suffix;
        }
        EXPECT_TRUE(QFile::exists(aside + QStringLiteral("-shm"))) << c.name;
        EXPECT_TRUE(canSave(*container)) << c.name;
        // A count of one is the canSave probe alone, so no rows were carried over from the damaged
        // store.
        EXPECT_EQ(container->transcriptions().count(), 1) << c.name;
        EXPECT_TRUE(log.has(QtCriticalMsg, QStringLiteral("SwiftData: initial open failed ("))) << c.name;
        EXPECT_TRUE(log.has(QtInfoMsg, QStringLiteral("SwiftData: store reopened successfully"))) << c.name;
    }
}

TEST_F(ContainerTest, ADamagedStoreWhoseLogCannotBeMovedStaysWholeAndTheRunUsesMemory) {
    // A store name so long that it still fits with ".corrupt-<time>" but its log's no longer does.
    m_options.storeFilePath =
        folder() + QLatin1Char('/') + QString(222, QLatin1Char('q')) + QStringLiteral(".store");
    // Worked numbers: 222 letters plus ".store" make 228 characters, and the ".corrupt-" suffix
    // adds 25 to give 253, which is within the common 255-byte name limit; "-wal" adds 4 more to
    // give 257, which is over it.
    QDir().mkpath(folder());
    writeFile(store(), QByteArray("this is a shopping list, not a store\n").repeated(40));
    writeFile(store() + QStringLiteral("-wal"), "the damaged store's log");
    const QByteArray storeBytes = digest(store()), walBytes = digest(store() + QStringLiteral("-wal"));
    StoreLog log;

    auto container = ModelContainer::open(m_options);

    // The log cannot follow its store, so nothing is moved: both files keep their bytes, no
    // "corrupt" file appears, and the run uses memory with the reason unusable.
    EXPECT_TRUE(container->isInMemory()) << log.all().toStdString();
    EXPECT_EQ(container->inMemoryReason(), ModelContainer::InMemoryReason::unusable);
    EXPECT_EQ(container->movedAsidePath(), std::nullopt);
    EXPECT_TRUE(canSave(*container));
    // The container is destroyed before the folder and the hashes are checked.
    container.reset();
    EXPECT_TRUE(filesInFolder().filter(QStringLiteral("corrupt")).isEmpty());
    EXPECT_EQ(digest(store()), storeBytes);
    EXPECT_EQ(digest(store() + QStringLiteral("-wal")), walBytes);
    EXPECT_TRUE(log.has(QtCriticalMsg, fallbackLine)) << log.all().toStdString();
}

TEST_F(ContainerTest, ASecondDamagedStoreInTheSameSecondDoesNotReplaceTheFirst) {
    QDir().mkpath(folder());
    writeFile(store(), QByteArray("first damaged store ").repeated(50));
    // The first damaged store is moved aside here, and the container is dropped at once.
    ModelContainer::open(m_options).reset();
    // Everything except the moved-aside files is removed, including the fresh store, so a second
    // damaged store can take its place within the same clock second.
    for (const QString& file : filesInFolder()) {
        if (!file.contains(QStringLiteral("corrupt")))
            QFile::remove(QDir(folder()).filePath(file));
    }
    writeFile(store(), QByteArray("second damaged store ").repeated(50));

    auto container = ModelContainer::open(m_options);

    // The name for this second, was already taken, so "-2" is appended instead of overwriting the
    // first copy.
    EXPECT_EQ(container->movedAsidePath(), store() + QStringLiteral(".corrupt-20260504T030201Z-2"));
    QFile first(store() + QStringLiteral(".corrupt-20260504T030201Z"));
    ASSERT_TRUE(first.open(QIODevice::ReadOnly));
    EXPECT_TRUE(first.readAll().startsWith("first damaged store"));
}

// A user_version of 2 is above the version this code expects, 1. The store is left as it is: its
// hash and the folder listing must both stay unchanged, so no companion files are created either.
TEST_F(ContainerTest, AStoreOfANewerSchemaOpensInMemoryAndStaysUntouched) {
    QDir().mkpath(folder());
    runOn(store(),
          {QStringLiteral("CREATE TABLE \"Future\" (\"x\")"), QStringLiteral("PRAGMA user_version = 2")});
    const QByteArray before = digest(store());
    const QStringList filesBefore = filesInFolder();
    StoreLog log;

    auto container = ModelContainer::open(m_options);

    EXPECT_TRUE(container->isInMemory());
    EXPECT_EQ(container->inMemoryReason(), ModelContainer::InMemoryReason::newerSchema);
    EXPECT_TRUE(canSave(*container));
    container.reset();
    EXPECT_EQ(digest(store()), before);
    EXPECT_EQ(filesInFolder(), filesBefore);
    EXPECT_TRUE(log.has(QtCriticalMsg, fallbackLine)) << log.all().toStdString();
    EXPECT_TRUE(log.all().contains(fallbackTail));
}

TEST_F(ContainerTest, AStoreHeldByAnotherWriterOpensInMemoryAndStaysUntouched) {
    // Creates a valid store and closes it, so the only lock afterwards is the one taken below.
    ModelContainer::open(m_options).reset();
    const QString name = QStringLiteral("other-writer");
    {
        QSqlDatabase other = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        other.setDatabaseName(store());
        ASSERT_TRUE(other.open());
        QSqlQuery hold(other);
        // BEGIN EXCLUSIVE holds the lock, so open waits for busyTimeout and then falls back with
        // the reason locked, without moving the file.
        ASSERT_TRUE(hold.exec(QStringLiteral("BEGIN EXCLUSIVE")));
        StoreLog log;

        auto container = ModelContainer::open(m_options);

        EXPECT_TRUE(container->isInMemory());
        EXPECT_EQ(container->inMemoryReason(), ModelContainer::InMemoryReason::locked);
        EXPECT_EQ(container->movedAsidePath(), std::nullopt);
        EXPECT_TRUE(canSave(*container));
        EXPECT_TRUE(log.has(QtCriticalMsg, fallbackLine)) << log.all().toStdString();
        // Rolled back while the other connection is still open, so the next launch finds the file
        // unlocked.
        EXPECT_TRUE(hold.exec(QStringLiteral("ROLLBACK")));
    }
    // Called outside the block so that no handle to the connection remains.
    QSqlDatabase::removeDatabase(name);
    EXPECT_FALSE(filesInFolder().join(QLatin1Char(' ')).contains(QStringLiteral("corrupt")));
    auto later = ModelContainer::open(m_options); // the next launch gets the file back
    EXPECT_FALSE(later->isInMemory());
}

TEST_F(ContainerTest, AFolderThatCannotBeMadeFallsBackToMemory) {
    // A plain file at the folder's path makes creating the folder fail; the test also checks that
    // this file keeps its bytes.
    writeFile(folder(), "a plain file where the folder belongs");
    StoreLog log;
    auto container = ModelContainer::open(m_options);
    EXPECT_TRUE(container->isInMemory());
    EXPECT_EQ(container->inMemoryReason(), ModelContainer::InMemoryReason::unusable);
    EXPECT_TRUE(canSave(*container));
    EXPECT_TRUE(log.has(QtCriticalMsg, QStringLiteral("SwiftData: could not create store directory: ")));
    EXPECT_TRUE(log.has(QtCriticalMsg, fallbackLine)) << log.all().toStdString();
    QFile file(folder());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray("a plain file where the folder belongs"));
}

TEST_F(ContainerTest, ContainersHaveTheirOwnConnections) {
    // Two on-disk containers on the same file get different connection names but see the same
    // rows, while the in-memory container stays empty and reports the reason requested.
    auto memory = ModelContainer::openInMemory();
    auto first = ModelContainer::open(m_options);
    auto second = ModelContainer::open(m_options);
    EXPECT_NE(first->connectionName(), second->connectionName());
    ASSERT_TRUE(canSave(*first));
    EXPECT_EQ(second->transcriptions().count(), 1);
    EXPECT_EQ(memory->transcriptions().count(), 0);
    EXPECT_EQ(memory->inMemoryReason(), ModelContainer::InMemoryReason::requested);
}
