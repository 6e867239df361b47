#include "models/ModelContainer.h"

#include "models/AppSettingsRepository.h"
#include "models/DictionaryEntryRepository.h"
#include "models/ModelSchema.h"
#include "models/SnippetRepository.h"
#include "models/TranscriptionRepository.h"
#include "models/WritingStyleRepository.h"
#include "platform/PrivateFiles.h"

#include <QFile>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>
#include <QStandardPaths>

#include <atomic>
#include <fcntl.h>
#include <unistd.h>
#include <vector>

namespace quorvel {

namespace {
const ComponentLog& log() {
    return ModelRepository::log();
}

QString newConnectionName() {
    static std::atomic<int> counter{0};
    return QStringLiteral("com.quorvel.models.%1").arg(++counter);
}

enum class Outcome { opened, damaged, locked, newerSchema, failed };

struct Attempt {
    Outcome outcome = Outcome::failed;
    QString error;
};

Attempt fromError(const QSqlError& error) {
    // SQLite's primary result code is the low byte of an extended code.
    const int code = error.nativeErrorCode().toInt() & 0xff;
    const QString text = error.text();
    switch (code) {
    case 5: // SQLITE_BUSY
    case 6: // SQLITE_LOCKED
        return {Outcome::locked, text};
    case 11: // SQLITE_CORRUPT
    case 26: // SQLITE_NOTADB
        return {Outcome::damaged, text};
    default:
        return {Outcome::failed, text};
    }
}

// The checks that read only: the schema version, the pages and the tables' layout.
Attempt inspect(QSqlDatabase& database, bool checkIntegrity) {
    QSqlQuery query(database);
    if (!query.exec(QStringLiteral("PRAGMA user_version")) || !query.next())
        return fromError(query.lastError());
    const int version = query.value(0).toInt();
    query.finish();
    // A newer application's store is left exactly as it is: nothing may write to it.
    if (version > ModelSchema::version)
        return {Outcome::newerSchema,
                QStringLiteral("the store has schema version %1, newer than this application's %2")
                    .arg(version)
                    .arg(ModelSchema::version)};

    if (checkIntegrity) {
        if (!query.exec(QStringLiteral("PRAGMA quick_check")))
            return fromError(query.lastError());
        if (query.next() && query.value(0).toString() != QLatin1String("ok"))
            return {Outcome::damaged, QStringLiteral("integrity check failed: ") + query.value(0).toString()};
        query.finish();
    }

    std::optional<QSqlError> layoutError;
    if (const auto mismatch = ModelSchema::mismatch(database, layoutError)) {
        if (layoutError)
            return fromError(*layoutError);
        return {Outcome::damaged, QStringLiteral("schema error: ") + *mismatch};
    }
    return {Outcome::opened, QString()};
}

Attempt prepareStore(QSqlDatabase& database, bool checkIntegrity) {
    if (!database.open())
        return fromError(database.lastError());
    if (const Attempt inspected = inspect(database, checkIntegrity); inspected.outcome != Outcome::opened)
        return inspected;

    QSqlQuery query(database);
    if (!query.exec(QStringLiteral("PRAGMA journal_mode = WAL")))
        return fromError(query.lastError());
    query.finish();

    // An immediate transaction takes the write lock now, so a store that another process holds
    // shows itself here rather than at the first save.
    if (!query.exec(QStringLiteral("BEGIN IMMEDIATE")))
        return fromError(query.lastError());
    if (const auto error = ModelSchema::create(database)) {
        QSqlQuery(database).exec(QStringLiteral("ROLLBACK"));
        return fromError(*error);
    }
    if (!query.exec(QStringLiteral("COMMIT"))) {
        const Attempt failed = fromError(query.lastError());
        QSqlQuery(database).exec(QStringLiteral("ROLLBACK"));
        return failed;
    }
    return {Outcome::opened, QString()};
}

// SQLite would make a missing store with the umask's mode (0644 under the usual 022), and gives
// its "-wal" and "-shm" files the store's own mode: an empty file made 0600 first, which SQLite
// takes as a new database, keeps all of them private from the start.
void createPrivateStore(const QString& storeFilePath) {
    const int fd = ::open(QFile::encodeName(storeFilePath).constData(),
                          O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    // Failing here (an existing store, a folder that could not be made) is left to SQLite's
    // own open to report.
    if (fd >= 0)
        ::close(fd);
}

// Looks at an existing store through a read-only connection first. A writing connection would
// fold the companion files into the store when it closes (checkpoint, journal roll-back) and
// delete them; a read-only one leaves every file as it was, so a damaged store and its
// companions can be moved aside unchanged. Other failures are left for the writing connection
// to judge (a hot journal, for one, needs it rolled back).
Attempt probe(const QString& connectionName, const QString& path, std::chrono::milliseconds busyTimeout) {
    const QFileInfo file(path);
    if (!file.exists() || file.size() == 0)
        return {Outcome::failed, QString()};
    Attempt result;
    {
        QSqlDatabase database = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connectionName);
        database.setDatabaseName(path);
        database.setConnectOptions(
            QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1;QSQLITE_OPEN_READONLY").arg(busyTimeout.count()));
        result = database.open() ? inspect(database, true) : fromError(database.lastError());
        database.close();
    }
    QSqlDatabase::removeDatabase(connectionName);
    return result;
}

Attempt attempt(const QString& connectionName, const QString& path, std::chrono::milliseconds busyTimeout) {
    if (!QSqlDatabase::isDriverAvailable(QStringLiteral("QSQLITE")))
        return {Outcome::failed, QStringLiteral("the SQLite driver of Qt is not installed")};
    bool checkIntegrity = true;
    if (path != QLatin1String(":memory:")) {
        createPrivateStore(path);
        const Attempt probed = probe(connectionName + QStringLiteral(".probe"), path, busyTimeout);
        if (probed.outcome == Outcome::damaged || probed.outcome == Outcome::newerSchema ||
            probed.outcome == Outcome::locked)
            return probed;
        checkIntegrity = probed.outcome != Outcome::opened;
    }
    Attempt result;
    {
        QSqlDatabase database = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connectionName);
        database.setDatabaseName(path);
        database.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(busyTimeout.count()));
        result = prepareStore(database, checkIntegrity);
        if (result.outcome != Outcome::opened)
            database.close();
    }
    if (result.outcome != Outcome::opened)
        QSqlDatabase::removeDatabase(connectionName);
    return result;
}

bool exists(const QString& path) {
    return QFile::exists(path) || QFileInfo(path).isSymLink();
}

// Renames the store and its companions to "<store>.corrupt-<UTC time>[-n]" (companions keep their
// suffix after it, so SQLite can still open the set). The set moves whole or not at all: a fresh
// store made beside a damaged one's write-ahead log or journal would take that log's pages as its
// own, or SQLite would delete it. Returns the new name of the store; nothing, with `failure` set,
// when something could not be moved (whatever had moved is put back).
std::optional<QString> moveAside(const QString& path, const Clock& clock, QString* failure) {
    const QString stem = path + QStringLiteral(".corrupt-") +
                         clock.currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd'T'HHmmss'Z'"));
    QString target = stem;
    for (int n = 2; exists(target) || exists(target + QStringLiteral("-wal")) ||
                    exists(target + QStringLiteral("-shm")) || exists(target + QStringLiteral("-journal"));
         ++n)
        target = stem + QLatin1Char('-') + QString::number(n);

    if (!exists(path))
        return std::nullopt;
    std::vector<std::pair<QString, QString>> moved;
    for (const char* suffix : {"", "-wal", "-shm", "-journal"}) {
        const QString from = path + QLatin1String(suffix);
        const QString to = target + QLatin1String(suffix);
        if (!exists(from))
            continue;
        QFile file(from);
        if (!file.rename(to)) {
            *failure = QStringLiteral("could not move %1 aside: %2").arg(from, file.errorString());
            for (auto it = moved.rbegin(); it != moved.rend(); ++it) {
                if (!QFile::rename(it->second, it->first))
                    log().error(QStringLiteral("could not move %1 back to %2").arg(it->second, it->first));
            }
            return std::nullopt;
        }
        moved.emplace_back(from, to);
    }
    return target;
}

void prepareFolder(const QString& storeFilePath) {
    // The history holds what the user dictated: the folder and the store's files are the user's
    // alone, also when an older run left them open.
    QString reason;
    if (!PrivateFiles::makeFolder(QFileInfo(storeFilePath).absolutePath(), &reason)) {
        log().error(QStringLiteral("could not create store directory: ") + reason);
        return;
    }
    for (const char* suffix : {"", "-wal", "-shm", "-journal"})
        PrivateFiles::tightenFile(storeFilePath + QLatin1String(suffix));
}

void logFallback(const QString& reason) {
    log().fault(
        QStringLiteral("on-disk store unrecoverable (%1); falling back to in-memory store — data will NOT "
                       "persist this session")
            .arg(reason));
}

ModelContainer::InMemoryReason reasonFor(Outcome outcome) {
    switch (outcome) {
    case Outcome::locked:
        return ModelContainer::InMemoryReason::locked;
    case Outcome::newerSchema:
        return ModelContainer::InMemoryReason::newerSchema;
    default:
        return ModelContainer::InMemoryReason::unusable;
    }
}
} // namespace

QString ModelContainer::defaultStoreFilePath() {
    const QString dataHome = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (dataHome.isEmpty())
        return QString();
    return dataHome + QStringLiteral("/Quorvel/Quorvel.store");
}

ModelContainer::ModelContainer(QString connectionName, QString storeFilePath, InMemoryReason reason,
                               std::optional<QString> movedAsidePath)
    : m_connectionName(std::move(connectionName))
    , m_storeFilePath(std::move(storeFilePath))
    , m_inMemoryReason(reason)
    , m_movedAsidePath(std::move(movedAsidePath))
    , m_transcriptions(std::make_unique<TranscriptionRepository>(m_connectionName))
    , m_appSettings(std::make_unique<AppSettingsRepository>(m_connectionName))
    , m_snippets(std::make_unique<SnippetRepository>(m_connectionName))
    , m_dictionaryEntries(std::make_unique<DictionaryEntryRepository>(m_connectionName))
    , m_writingStyles(std::make_unique<WritingStyleRepository>(m_connectionName)) {}

ModelContainer::~ModelContainer() {
    m_transcriptions.reset();
    m_appSettings.reset();
    m_snippets.reset();
    m_dictionaryEntries.reset();
    m_writingStyles.reset();
    {
        QSqlDatabase database = QSqlDatabase::database(m_connectionName, false);
        database.close();
    }
    QSqlDatabase::removeDatabase(m_connectionName);
}

std::unique_ptr<ModelContainer> ModelContainer::open() {
    return open(Options());
}

std::unique_ptr<ModelContainer> ModelContainer::open(const Options& options) {
    const QString path = options.storeFilePath;
    const QString connectionName = newConnectionName();
    auto inMemory = [&](InMemoryReason reason, std::optional<QString> movedAside) {
        const Attempt opened = attempt(connectionName, QStringLiteral(":memory:"), options.busyTimeout);
        if (opened.outcome != Outcome::opened)
            qFatal("SwiftData: could not open even an in-memory store (%s)", qUtf8Printable(opened.error));
        return std::unique_ptr<ModelContainer>(
            new ModelContainer(connectionName, path, reason, std::move(movedAside)));
    };

    if (path.isEmpty()) {
        logFallback(QStringLiteral("no folder for application data"));
        return inMemory(InMemoryReason::unusable, std::nullopt);
    }

    prepareFolder(path);
    log().info(QStringLiteral("opening store at ") + path);
    const Attempt first = attempt(connectionName, path, options.busyTimeout);
    if (first.outcome == Outcome::opened) {
        log().info(QStringLiteral("store opened successfully"));
        return std::unique_ptr<ModelContainer>(
            new ModelContainer(connectionName, path, InMemoryReason::none, {}));
    }
    if (first.outcome == Outcome::locked || first.outcome == Outcome::newerSchema) {
        logFallback(first.error);
        return inMemory(reasonFor(first.outcome), std::nullopt);
    }

    std::optional<QString> movedAside;
    if (first.outcome == Outcome::damaged) {
        QString failure;
        movedAside = moveAside(path, *options.clock, &failure);
        if (!movedAside && !failure.isEmpty()) {
            // No fresh store beside the damaged one's files: this run keeps its records in memory.
            log().error(QStringLiteral("initial open failed (%1); %2").arg(first.error, failure));
            logFallback(QStringLiteral("the damaged store could not be moved aside whole"));
            return inMemory(InMemoryReason::unusable, std::nullopt);
        }
        log().error(
            QStringLiteral("initial open failed (%1); moving the damaged store aside to %2 and retrying")
                .arg(first.error, movedAside.value_or(QStringLiteral("(could not be moved)"))));
    } else {
        log().error(QStringLiteral("initial open failed (%1); retrying").arg(first.error));
    }

    const Attempt second = attempt(connectionName, path, options.busyTimeout);
    if (second.outcome == Outcome::opened) {
        log().info(movedAside
                       ? QStringLiteral("store reopened successfully after moving the damaged store aside")
                       : QStringLiteral("store reopened successfully"));
        return std::unique_ptr<ModelContainer>(
            new ModelContainer(connectionName, path, InMemoryReason::none, std::move(movedAside)));
    }
    logFallback(second.error);
    return inMemory(reasonFor(second.outcome), std::move(movedAside));
}

std::unique_ptr<ModelContainer> ModelContainer::openInMemory() {
    const QString connectionName = newConnectionName();
    const Attempt opened = attempt(connectionName, QStringLiteral(":memory:"), std::chrono::milliseconds(0));
    if (opened.outcome != Outcome::opened)
        qFatal("SwiftData: could not open an in-memory store (%s)", qUtf8Printable(opened.error));
    return std::unique_ptr<ModelContainer>(
        new ModelContainer(connectionName, QString(), InMemoryReason::requested, std::nullopt));
}

} // namespace quorvel
