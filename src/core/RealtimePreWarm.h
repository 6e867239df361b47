#pragma once

#include "base/CancelToken.h"
#include "core/RestartableTask.h"

#include <QCoro/QCoroTask>
#include <QObject>

namespace quorvel {

struct DictationServices;

/// Opens a realtime session ahead of the next dictation, so that its first words stream at once.
/// The microphone's format comes from the running recording, else from a throw-away input of
/// the services' probe; without either nothing is opened. Each schedule replaces the task before
/// it; the speech side decides whether its preference streams at all.
///
///     preWarm.schedule();   // after a dictation, once the listener runs
///     preWarm.cancel();     // the preference stopped streaming
///
/// Main thread only; owned by the controller.
class RealtimePreWarm : public QObject {
    Q_OBJECT
public:
    explicit RealtimePreWarm(const DictationServices& services);

    void schedule();
    void cancel() { m_task.cancel(); }
    /// A pre-warm task is live (until its replacement or a cancel).
    bool isLive() const { return m_task.isLive(); }

private:
    QCoro::Task<> run(CancelToken token);

    const DictationServices& m_services;
    RestartableTask m_task;
};

} // namespace quorvel
