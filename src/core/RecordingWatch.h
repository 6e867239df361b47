#pragma once

#include "base/CancelToken.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>

#include <chrono>
#include <functional>
#include <optional>

namespace quorvel {

class DictationHost;
class HandsFreeSession;
struct DictationServices;

/// What the recorder tells the dictation controller by itself while a dictation records: the
/// level of its buffers, the time limit a hold reached and capture that ended on its own.
///
///     RecordingWatch watch(services, host, handsFree, 33ms, {finishRecording, showLevel});
///     watch.showLevels(generation);     // once the dictation records
///
/// A hold that reaches the recorder's time limit is finished like a release, so the words recorded
/// so far are not lost. Capture that ends by itself (the microphone unplugged, the sound server
/// gone) ends the dictation as a release would, said once as "Recording stopped: …"; a hands-free
/// session then ends after its last utterance. Main thread only; owned by the controller.
class RecordingWatch : public QObject {
public:
    struct Actions {
        /// Finishes the push-to-talk dictation that records now; `file` is its recording when the
        /// time limit already stopped it.
        std::function<QCoro::Task<>(std::optional<QString> file)> finishRecording;
        /// The level of the latest buffer, for the controller's field.
        std::function<void(float level)> showLevel;
    };

    RecordingWatch(const DictationServices& services, DictationHost& host, HandsFreeSession& handsFree,
                   std::chrono::milliseconds levelInterval, Actions actions);
    /// Ends the level loop's wait; the loop then touches nothing.
    ~RecordingWatch() override;

    /// Shows the recorder's level every interval while the dictation of `generation` records.
    void showLevels(quint64 generation);

private:
    QCoro::Task<> levelLoop(quint64 generation);

    const DictationServices& m_services;
    DictationHost& m_host;
    HandsFreeSession& m_handsFree;
    std::chrono::milliseconds m_levelInterval;
    Actions m_actions;
    CancelSource m_lifetime;
};

} // namespace quorvel
