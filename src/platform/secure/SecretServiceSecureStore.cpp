/*
 * Implements SecureStore with qtkeychain jobs under one service name. read, write and remove each
 * create a job that deletes itself and pass it to runAndJudge, which runs it against a clock
 * time-out in runJob and then maps the outcome to a SecureStoreResult in toResult. Where an error
 * code alone is ambiguous, toResult asks the session bus whether an empty lookup came from a
 * locked default collection, or whether any process owns the Secret Service name. write and remove
 * then reinterpret notFound for their own meaning.
 */
#include "platform/secure/SecretServiceSecureStore.h"

#include "base/ComponentLog.h"
#include "base/ResumeOnce.h"

#include <QCoro/QCoroDBusPendingCall>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCall>
#include <QDBusVariant>
#include <qt6keychain/keychain.h>

#include <functional>

namespace quorvel {

namespace {

// Prefixes this component's warnings; only operation names and library error texts pass through
// it, never stored values.
const ComponentLog log("securestore", "SecureStore: ");

// What one job reported; a value-initialised instance, with answered false, stands for the
// time-out.
struct JobOutcome {
    bool answered = false;
    QKeychain::Error error = QKeychain::NoError;
    QString errorString;
    QString text;
};

// Starts `job` and waits for its answer or the time-out, whichever comes first. The job deletes
// itself once it finishes, also when it answers after the time-out.
QCoro::Task<JobOutcome> runJob(QKeychain::Job* job, Clock* clock, std::chrono::milliseconds timeout) {
    // Copied into both callbacks below, so the job's answer and the timer feed the same awaited
    // outcome.
    ResumeOnce<JobOutcome> outcome;
    job->setAutoDelete(true);
    // Never write secrets to a plain file when no Secret Service is running.
    job->setInsecureFallback(false);
    // Using the job as the connection's context ties the handler's life to the job, which
    // auto-delete removes after it finishes.
    QObject::connect(job, &QKeychain::Job::finished, job, [outcome](QKeychain::Job* finished) mutable {
        JobOutcome answer;
        answer.answered = true;
        answer.error = finished->error();
        answer.errorString = finished->errorString();
        // Only a successful read carries text; write and delete jobs leave it empty, so their
        // success() value is empty too.
        if (auto* read = qobject_cast<QKeychain::ReadPasswordJob*>(finished);
            read && answer.error == QKeychain::NoError)
            answer.text = read->textData();
        outcome.resolve(std::move(answer));
    });
    // A default JobOutcome has answered false, so a time-out reaches toResult as an unanswered
    // job.
    const Clock::CallId timer =
        clock->callAfter(timeout, [outcome]() mutable { outcome.resolve(JobOutcome{}); });
    // Started only after the handler and timer are in place, so an early answer cannot go unseen.
    job->start();
    JobOutcome result = co_await outcome;
    clock->cancelCall(timer);
    co_return result;
}

const QString lockedReason =
    QStringLiteral("The secure credential store is unavailable, because the keyring is locked.");
const QString absentReason =
    QStringLiteral("The secure credential store is unavailable, because no Secret Service "
                   "(such as GNOME Keyring or KWallet) is running.");
const QString refusedReason = QStringLiteral(
    "The secure credential store is unavailable, because the Secret Service could not serve the "
    "request.");
const QString silentReason =
    QStringLiteral("The secure credential store is unavailable, because the keyring did not answer.");

// The keychain library reports both "nobody serves the Secret Service" and other service failures
// as one error code; the bus tells them apart, so the user learns which one to fix.
QCoro::Task<bool> secretServiceIsRunning() {
    // Without a session bus there is no Secret Service to reach, so the answer is false and the
    // user gets absentReason.
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        co_return false;
    QDBusMessage query = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("NameHasOwner"));
    query << QStringLiteral("org.freedesktop.secrets");
    // The bus call waits at most 5000 ms; an error or timed-out reply is not a ReplyMessage and so
    // counts as not running.
    QDBusPendingCall call = bus.asyncCall(query, 5000);
    const QDBusMessage reply = co_await call;
    co_return reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty() &&
        reply.arguments().constFirst().toBool();
}

// A lookup in a locked keyring finds nothing rather than failing (nobody can answer the unlock
// prompt), which would read as "no session stored"; the collection's Locked property tells.
QCoro::Task<bool> defaultCollectionIsLocked() {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        co_return false;
    const QString service = QStringLiteral("org.freedesktop.secrets");
    QDBusMessage alias = QDBusMessage::createMethodCall(service, QStringLiteral("/org/freedesktop/secrets"),
                                                        QStringLiteral("org.freedesktop.Secret.Service"),
                                                        QStringLiteral("ReadAlias"));
    // Resolves the "default" alias to a collection path, whose Locked property is then read.
    alias << QStringLiteral("default");
    QDBusPendingCall aliasCall = bus.asyncCall(alias, 5000);
    const QDBusMessage aliasReply = co_await aliasCall;
    if (aliasReply.type() != QDBusMessage::ReplyMessage || aliasReply.arguments().isEmpty())
        co_return false;
    const QString collection = aliasReply.arguments().constFirst().value<QDBusObjectPath>().path();
    // An empty path or "/" means the alias points at no collection; that counts as not locked, so
    // the miss stays notFound.
    if (collection.isEmpty() || collection == QStringLiteral("/"))
        co_return false;
    QDBusMessage locked = QDBusMessage::createMethodCall(
        service, collection, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    locked << QStringLiteral("org.freedesktop.Secret.Collection") << QStringLiteral("Locked");
    QDBusPendingCall lockedCall = bus.asyncCall(locked, 5000);
    const QDBusMessage lockedReply = co_await lockedCall;
    if (lockedReply.type() != QDBusMessage::ReplyMessage || lockedReply.arguments().isEmpty())
        co_return false;
    co_return lockedReply.arguments().constFirst().value<QDBusVariant>().variant().toBool();
}

QCoro::Task<SecureStoreResult> toResult(JobOutcome outcome, const char* operation) {
    // answered is false only when the timer fired first, so the keyring never replied within the
    // answer time-out.
    if (!outcome.answered) {
        log.warning(QStringLiteral("%1: the Secret Service did not answer").arg(QLatin1String(operation)));
        co_return SecureStoreResult::unavailable(silentReason);
    }
    switch (outcome.error) {
    case QKeychain::NoError:
        co_return SecureStoreResult::success(outcome.text);
    // Costs one to two extra bus calls per miss; any failure among them yields notFound.
    case QKeychain::EntryNotFound: {
        const bool locked = co_await defaultCollectionIsLocked();
        co_return locked ? SecureStoreResult::unavailable(lockedReason) : SecureStoreResult::notFound();
    }
    default:
        break;
    }
    // The error text comes from the keychain library and D-Bus and never holds a stored value.
    log.warning(QStringLiteral("%1 failed with error %2: %3")
                    .arg(QLatin1String(operation))
                    .arg(int(outcome.error))
                    .arg(outcome.errorString));
    switch (outcome.error) {
    case QKeychain::AccessDenied:
    case QKeychain::AccessDeniedByUser:
        co_return SecureStoreResult::unavailable(lockedReason);
    // These codes cover both a missing service and a failing one; the name-owner check picks
    // absentReason or refusedReason.
    case QKeychain::NoBackendAvailable:
    case QKeychain::NotImplemented:
    case QKeychain::OtherError: {
        const bool running = co_await secretServiceIsRunning();
        co_return SecureStoreResult::unavailable(running ? refusedReason : absentReason);
    }
    // Any other code is a failure for this item rather than an unavailable store.
    default:
        co_return SecureStoreResult::failed(refusedReason);
    }
}

// Runs `job` to its answer or the time-out and judges the outcome for `operation`.
QCoro::Task<SecureStoreResult> runAndJudge(QKeychain::Job* job, Clock* clock,
                                           std::chrono::milliseconds timeout, const char* operation) {
    auto running = runJob(job, clock, timeout);
    const JobOutcome outcome = co_await std::move(running);
    auto judged = toResult(outcome, operation);
    SecureStoreResult result = co_await std::move(judged);
    co_return result;
}

} // namespace

SecretServiceSecureStore::SecretServiceSecureStore(QString serviceName, Clock* clock,
                                                   std::chrono::milliseconds answerTimeout)
    : m_serviceName(std::move(serviceName))
    , m_clock(clock)
    , m_answerTimeout(answerTimeout) {}

QCoro::Task<SecureStoreResult> SecretServiceSecureStore::read(QString key) {
    // The job is created with new and not kept; setAutoDelete in runJob makes it delete itself
    // after finishing.
    auto* job = new QKeychain::ReadPasswordJob(m_serviceName);
    job->setKey(key);
    return runAndJudge(job, m_clock, m_answerTimeout, "read");
}

QCoro::Task<SecureStoreResult> SecretServiceSecureStore::write(QString key, QString value) {
    auto* job = new QKeychain::WritePasswordJob(m_serviceName);
    job->setKey(key);
    job->setTextData(value);
    auto judged = runAndJudge(job, m_clock, m_answerTimeout, "write");
    SecureStoreResult result = co_await std::move(judged);
    // A write has no item to miss, so a notFound from the shared judging is reported as the
    // service refusing.
    if (result.status == SecureStoreResult::Status::notFound)
        result = SecureStoreResult::failed(refusedReason);
    co_return result;
}

QCoro::Task<SecureStoreResult> SecretServiceSecureStore::remove(QString key) {
    auto* job = new QKeychain::DeletePasswordJob(m_serviceName);
    job->setKey(key);
    auto judged = runAndJudge(job, m_clock, m_answerTimeout, "delete");
    SecureStoreResult result = co_await std::move(judged);
    // Deleting an item that is not there already leaves the store as asked, so notFound becomes ok
    // as SecureStore::remove promises.
    if (result.status == SecureStoreResult::Status::notFound)
        result = SecureStoreResult::success();
    co_return result;
}

} // namespace quorvel
