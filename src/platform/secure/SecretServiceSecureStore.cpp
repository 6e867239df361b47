#include "platform/secure/SecretServiceSecureStore.h"

#include "base/ComponentLog.h"
#include "base/ResumeOnce.h"

#include <qt6keychain/keychain.h>

#include <functional>

namespace quorvel {

namespace {

const ComponentLog log("securestore", "SecureStore: ");

struct JobOutcome {
    bool answered = false;
    QKeychain::Error error = QKeychain::NoError;
    QString errorString;
    QString text;
};

// Starts `job` and waits for its answer or the time-out, whichever comes first. The job deletes
// itself once it finishes, also when it answers after the time-out.
QCoro::Task<JobOutcome> runJob(QKeychain::Job* job, Clock* clock, std::chrono::milliseconds timeout) {
    ResumeOnce<JobOutcome> outcome;
    job->setAutoDelete(true);
    // Never write secrets to a plain file when no Secret Service is running.
    job->setInsecureFallback(false);
    QObject::connect(job, &QKeychain::Job::finished, job, [outcome](QKeychain::Job* finished) mutable {
        JobOutcome answer;
        answer.answered = true;
        answer.error = finished->error();
        answer.errorString = finished->errorString();
        if (auto* read = qobject_cast<QKeychain::ReadPasswordJob*>(finished); read && answer.error == QKeychain::NoError)
            answer.text = read->textData();
        outcome.resolve(std::move(answer));
    });
    const Clock::CallId timer = clock->callAfter(timeout, [outcome]() mutable { outcome.resolve(JobOutcome{}); });
    job->start();
    JobOutcome result = co_await outcome;
    clock->cancelCall(timer);
    co_return result;
}

SecureStoreResult toResult(const JobOutcome& outcome, const char* operation) {
    if (!outcome.answered) {
        log.warning(QStringLiteral("%1: the Secret Service did not answer").arg(QLatin1String(operation)));
        return SecureStoreResult::unavailable(
            QStringLiteral("The secure credential store is unavailable, because the keyring did not answer."));
    }
    switch (outcome.error) {
    case QKeychain::NoError:
        return SecureStoreResult::success(outcome.text);
    case QKeychain::EntryNotFound:
        return SecureStoreResult::notFound();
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
        return SecureStoreResult::unavailable(
            QStringLiteral("The secure credential store is unavailable, because the keyring is locked."));
    case QKeychain::NoBackendAvailable:
    case QKeychain::NotImplemented:
    case QKeychain::OtherError:
        return SecureStoreResult::unavailable(
            QStringLiteral("The secure credential store is unavailable, because no Secret Service (such as "
                           "GNOME Keyring or KWallet) is running."));
    default:
        return SecureStoreResult::failed(
            QStringLiteral("The secure credential store is unavailable, because it refused the change."));
    }
}

} // namespace

SecretServiceSecureStore::SecretServiceSecureStore(QString serviceName, Clock* clock,
                                                   std::chrono::milliseconds answerTimeout)
    : m_serviceName(std::move(serviceName))
    , m_clock(clock)
    , m_answerTimeout(answerTimeout) {}

QCoro::Task<SecureStoreResult> SecretServiceSecureStore::read(QString key) {
    auto* job = new QKeychain::ReadPasswordJob(m_serviceName);
    job->setKey(key);
    const JobOutcome outcome = co_await runJob(job, m_clock, m_answerTimeout);
    co_return toResult(outcome, "read");
}

QCoro::Task<SecureStoreResult> SecretServiceSecureStore::write(QString key, QString value) {
    auto* job = new QKeychain::WritePasswordJob(m_serviceName);
    job->setKey(key);
    job->setTextData(value);
    const JobOutcome outcome = co_await runJob(job, m_clock, m_answerTimeout);
    SecureStoreResult result = toResult(outcome, "write");
    if (result.status == SecureStoreResult::Status::notFound)
        result = SecureStoreResult::failed(
            QStringLiteral("The secure credential store is unavailable, because it refused the change."));
    co_return result;
}

QCoro::Task<SecureStoreResult> SecretServiceSecureStore::remove(QString key) {
    auto* job = new QKeychain::DeletePasswordJob(m_serviceName);
    job->setKey(key);
    const JobOutcome outcome = co_await runJob(job, m_clock, m_answerTimeout);
    SecureStoreResult result = toResult(outcome, "delete");
    if (result.status == SecureStoreResult::Status::notFound)
        result = SecureStoreResult::success();
    co_return result;
}

} // namespace quorvel
