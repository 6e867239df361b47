#pragma once

#include "base/PerfTimer.h"
#include "core/DictationRecord.h"
#include "core/InsertionOrder.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>

#include <optional>

namespace quorvel {

class DictationHost;
class TextDelivery;
struct DictationServices;

/// The stop of a push-to-talk dictation that did not go long-form, once the controller has
/// marked it processing: its transcript comes from the realtime stream or, when no stream
/// answered, from the recorded file; then it is delivered as a command, a snippet or cleaned text.
/// The recording ends as the last commit is sent, so its file stays this stop's whatever starts
/// while the answer is awaited; it is wiped in every case.
///
///     const PushToTalkStop::Outcome outcome = co_await stop.finish(file, localOnly, dictation, total);
///     if (isCurrent(dictation.generation)) { show outcome.failure; settle as outcome.ending says; }
///     else if (outcome.ending == Ending::finished) { show outcome.failure: the words are lost }
///
/// It touches the recorder only while its dictation still holds it; what becomes of the
/// controller's state and error is returned, for the controller to apply while the dictation is
/// still current (words that could not be transcribed are said in any case). Nothing throws. Main thread
/// only; owned by the controller.
class PushToTalkStop : public QObject {
    Q_OBJECT
public:
    enum class Ending {
        /// The round is over: nothing was said, the words were cleaned and typed, or the
        /// transcription failed.
        finished,
        /// Back to idle without a cleaned text: a command's result or a snippet was typed, the
        /// command failed, or nothing was recorded.
        settled,
    };
    struct Outcome {
        Ending ending = Ending::finished;
        /// What to tell the user (already in the audit log where it belongs there).
        std::optional<QString> failure;
    };

    PushToTalkStop(const DictationServices& services, DictationHost& host, TextDelivery& delivery);

    /// Takes the transcript of the released `dictation` and delivers it. `stoppedFile` is the
    /// recording when the recorder's time limit already stopped it; `localOnly` the switch as
    /// read at the release; `total` times the whole stop.
    QCoro::Task<Outcome> finish(std::optional<QString> stoppedFile, bool localOnly, DictationRecord dictation,
                                PerfTimer total);

private:
    /// The delivery decides what becomes of the text, typed in `turn`.
    QCoro::Task<Outcome> deliver(QString transcript, bool localOnly, DictationRecord dictation,
                                 PerfTimer total, InsertionOrder::Turn turn);

    const DictationServices& m_services;
    DictationHost& m_host;
    TextDelivery& m_delivery;
};

} // namespace quorvel
