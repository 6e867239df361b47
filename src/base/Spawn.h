#pragma once

#include <QCoro/QCoroTask>
#include <QString>

#include <functional>

namespace quorvel {

/// Starts `work` on the main thread's event loop, after the current event (callable from any
/// thread). Fire and forget: `Cancelled` ends it silently, any other exception is logged with
/// `what`, and nothing escapes into Qt. A coroutine lambda's captures stay alive until it ends.
void spawn(std::function<QCoro::Task<>()> work, QString what = {});

/// Like `spawn`, but starts at once in the caller's stack (main thread only).
void spawnNow(std::function<QCoro::Task<>()> work, QString what = {});

} // namespace quorvel
