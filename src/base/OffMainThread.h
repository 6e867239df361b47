#pragma once

#include "base/ResumeOnce.h"

#include <QCoreApplication>
#include <QThreadPool>

#include <QCoro/QCoroTask>

#include <functional>

namespace quorvel {

/// Runs `work` on a thread of `pool` and resumes the awaiting coroutine on the main thread with
/// its result, so a call that may block (a slow selection owner, a sound server that does not
/// answer) never holds the main thread. `work` must not throw. Main thread.
template <typename T>
QCoro::Task<T> offMainThread(std::function<T()> work, QThreadPool& pool = *QThreadPool::globalInstance()) {
    ResumeOnce<T> done;
    pool.start([work = std::move(work), done]() mutable {
        T value = work();
        if (QCoreApplication* app = QCoreApplication::instance())
            QMetaObject::invokeMethod(
                app, [done, value = std::move(value)]() mutable { done.resolve(std::move(value)); },
                Qt::QueuedConnection);
    });
    T value = co_await done;
    co_return value;
}

} // namespace quorvel
