/*
 * Keeps one cancel source per started task; replacing or clearing it cancels the previous token,
 * which the running work must observe itself.
 */
#include "core/RestartableTask.h"

#include "base/Spawn.h"

namespace quorvel {

void RestartableTask::restart(Work work, const QString& what) {
    if (m_source)
        m_source->cancel();
    m_source.emplace();
    const CancelToken token = m_source->token();
    spawnNow(
        [work = std::move(work), token]() -> QCoro::Task<> {
            QCoro::Task<> running = work(token);
            co_await std::move(running);
        },
        what);
}

void RestartableTask::cancel() {
    if (!m_source)
        return;
    m_source->cancel();
    m_source.reset();
}

} // namespace quorvel
