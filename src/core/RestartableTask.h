#pragma once

#include "base/CancelToken.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <functional>
#include <optional>

namespace quorvel {

/// A background task of which at most one runs: each start cancels the one before it.
///
///     m_preWarm.restart([self](CancelToken token) -> QCoro::Task<> { ... }, QStringLiteral("pre-warm"));
///     m_preWarm.cancel();
///
/// The work is started at once through `spawnNow` under a fresh token and must check that token
/// (and its own object) after each suspension. Main thread only.
class RestartableTask {
public:
    using Work = std::function<QCoro::Task<>(CancelToken)>;

    /// Cancels the running task, if any, and starts `work`; `what` names it in the log.
    void restart(Work work, const QString& what);
    /// Cancels the running task and forgets it.
    void cancel();
    /// A task was started and neither cancelled nor replaced since.
    bool isLive() const { return m_source.has_value(); }

private:
    std::optional<CancelSource> m_source;
};

} // namespace quorvel
