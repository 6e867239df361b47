/*
 * Wraps fire-and-forget coroutines so that Cancelled ends them quietly and any other exception
 * becomes a warning in the com.quorvel.base category.
 */
#include "base/Spawn.h"

#include "base/CancelToken.h"

#include <QCoreApplication>
#include <QLoggingCategory>

namespace quorvel {

Q_LOGGING_CATEGORY(lcSpawn, "com.quorvel.base")

namespace {
QCoro::Task<> runLogged(std::function<QCoro::Task<>()> work, QString what) {
    try {
        co_await work();
    } catch (const Cancelled&) {
    } catch (const std::exception& error) {
        qCWarning(lcSpawn).noquote() << "Task:" << what << "failed:" << error.what();
    } catch (...) {
        qCWarning(lcSpawn).noquote() << "Task:" << what << "failed with an unknown error";
    }
}
} // namespace

void spawnNow(std::function<QCoro::Task<>()> work, QString what) {
    runLogged(std::move(work), std::move(what));
}

void spawn(std::function<QCoro::Task<>()> work, QString what) {
    // A queued call on the application object delays the start to a later pass of its event loop,
    // even when spawn is already called on the main thread.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [work = std::move(work), what = std::move(what)]() mutable { spawnNow(std::move(work), std::move(what)); },
        Qt::QueuedConnection);
}

} // namespace quorvel
