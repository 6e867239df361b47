/*
 * Turns two recorder signals into endings of the current dictation and drives the level display.
 * The constructor connects the watchdog's stop, which finishes a push-to-talk dictation with the
 * file the recorder already wrote. It also connects an input interruption, which reports the
 * reason and then ends hands-free mode or finishes the dictation without a file. showLevels starts
 * a loop that reads the recorder's level each interval while the given generation still records,
 * and the destructor cancels the lifetime source to end that loop's pending sleep.
 */
#include "core/RecordingWatch.h"

#include "base/Sleep.h"
#include "base/Spawn.h"
#include "core/DictationHost.h"
#include "core/DictationServices.h"
#include "core/HandsFreeSession.h"
#include "core/RecordingIndicator.h"
#include "speech/audio/AudioRecorder.h"

#include <QPointer>

namespace quorvel {

RecordingWatch::RecordingWatch(const DictationServices& services, DictationHost& host,
                               HandsFreeSession& handsFree, std::chrono::milliseconds levelInterval,
                               Actions actions)
    : m_services(services)
    , m_host(host)
    , m_handsFree(handsFree)
    , m_levelInterval(levelInterval)
    , m_actions(std::move(actions)) {
    connect(m_services.audioRecorder, &AudioRecorder::watchdogStoppedRecording, this,
            [this](const QString& file) {
                // A hands-free session, a dictation still starting, or one no longer recording has
                // no push-to-talk finish to run on this stop.
                if (m_host.isHandsFreeMode() || m_host.isStarting() ||
                    m_host.recordingState() != RecordingState::recording)
                    return;
                QPointer<RecordingWatch> self(this);
                spawnNow(
                    [self, file]() -> QCoro::Task<> {
                        if (self)
                            co_await self->m_actions.finishRecording(file);
                    },
                    QStringLiteral("AppState watchdog stop"));
            });
    // Queued, so the state checks run when the event is handled, after any stop that began in
    // between.
    connect(
        m_services.audioRecorder, &AudioRecorder::audioInputInterrupted, this,
        [this](const QString& reason) {
            // A stop already under way takes what was recorded itself.
            if (m_host.recordingState() != RecordingState::recording || m_handsFree.isStopping())
                return;
            m_host.reportError(QStringLiteral("Recording stopped: ") + reason);
            QPointer<RecordingWatch> self(this);
            // Read now, before the spawned task runs, so the ending matches the mode that was
            // recording when the reason was reported.
            const bool handsFree = m_host.isHandsFreeMode();
            spawnNow(
                [self, handsFree]() -> QCoro::Task<> {
                    if (!self)
                        co_return;
                    if (handsFree)
                        co_await self->m_handsFree.stop();
                    else
                        co_await self->m_actions.finishRecording(std::nullopt);
                },
                QStringLiteral("AppState capture interrupted"));
        },
        Qt::QueuedConnection);
}

RecordingWatch::~RecordingWatch() {
    m_lifetime.cancel();
}

void RecordingWatch::showLevels(quint64 generation) {
    QPointer<RecordingWatch> self(this);
    spawnNow(
        [self, generation]() -> QCoro::Task<> {
            if (self)
                co_await self->levelLoop(generation);
        },
        QStringLiteral("AppState level loop"));
}

QCoro::Task<> RecordingWatch::levelLoop(quint64 generation) {
    QPointer<RecordingWatch> self(this);
    // Clock, interval and token are copied into the coroutine frame so the sleep itself reads
    // nothing of the object.
    Clock* clock = &m_services.clockOrSystem();
    const auto interval = m_levelInterval;
    const CancelToken lifetime = m_lifetime.token();
    // Each pass re-checks the generation and the state: once another dictation begins or recording
    // ends, the loop stops on its own.
    while (self && self->m_host.isCurrent(generation) &&
           self->m_host.recordingState() == RecordingState::recording) {
        const float level = self->m_services.audioRecorder->audioLevel();
        self->m_actions.showLevel(level);
        self->m_services.floatingPanel->updateAudioLevel(level);
        // Ended early only by the controller's destructor: touch nothing of it then.
        const bool waited = co_await sleepFor(clock, interval, lifetime);
        if (!waited)
            co_return;
    }
}

} // namespace quorvel
