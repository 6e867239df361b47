#pragma once

#include "base/Clock.h"
#include "platform/RecordingsFolder.h"
#include "platform/audio/AudioInput.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QObject>
#include <QString>
#include <QStringList>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace quorvel {

class AacFileWriter;
class AuditLogger;

/// How the recorder opens its input. Outside the class so it can be a default argument.
struct AudioRecorderOptions {
    /// The longest a start may take, from the call to running capture, however slow or hung the
    /// sound server is; the start then fails with a message that names the sound server.
    std::chrono::milliseconds startTimeout{3000};
    /// Makes and starts the input on a worker thread, since that waits for the sound server. Off,
    /// the input is opened within the call (inputs that play from memory, whose tests decide when
    /// buffers come).
    bool openOnWorkerThread = true;
};

/// Records the microphone for one dictation, or, in hands-free mode, one utterance segment after
/// another while capture keeps running.
///
///     co_await recorder.startRecording();           // throws AudioRecorderError, AudioInputError,
///                                                   // AudioFileError
///     recorder.setOnBuffer([](const AudioBuffer& b) { feed(b); });   // capture thread
///     ...  recorder.audioLevel() ...
///     const auto file = recorder.stopRecording();   // a complete "quorvel_<UUID>.m4a"
///     ...  transcribe *file  ...
///     recorder.discardRecording();                  // wipes the file and the kept samples
///
/// Every captured buffer (1024 frames) is used four ways on the capture thread: queued for the AAC
/// file of the current segment (encoded on the writer's own thread), handed to the `onBuffer`
/// callback, kept in memory so its samples can be wiped later, and measured for its RMS level,
/// which reaches `audioLevel` through the main thread's event loop.
///
/// Files live in the private recordings folder. A file is returned only after it has been finished
/// and closed, so it is always complete. `activeFilePaths()` names every file still in use, for the
/// retention purge to spare. Kept samples are zero-filled whenever they are let go. A
/// cancelled recording's file is securely deleted. A recording still running after
/// `maxRecordingDuration` is stopped by a watchdog armed for that recording alone; the file is kept
/// and `watchdogStoppedRecording` tells the owner.
///
/// Every method runs on the main thread; only the `onBuffer` callback runs on the capture thread.
/// A start never blocks the main thread: the input is made and started on a worker thread, and
/// a start that does not come within `startTimeout` fails; an input that opens after that is
/// closed and dropped. A stop, cancel, discard or new start meanwhile gives the start up (it then
/// throws `Cancelled`).
class AudioRecorder final : public QObject {
    Q_OBJECT
    Q_PROPERTY(float audioLevel READ audioLevel NOTIFY audioLevelChanged)
    Q_PROPERTY(bool isRecording READ isRecording NOTIFY isRecordingChanged)
    Q_PROPERTY(QString recordingURL READ recordingURL NOTIFY recordingURLChanged)
    Q_PROPERTY(QDateTime recordingStartTime READ recordingStartTime NOTIFY recordingStartTimeChanged)
public:
    /// Called on the capture thread for every buffer; must not block.
    using BufferCallback = std::function<void(const AudioBuffer& buffer)>;

    static constexpr std::chrono::seconds maxRecordingDuration{600};

    /// `inputFactory` makes the input of each recording; `auditLogger` null means
    /// `AuditLogger::shared()`; `recordingsFolder` says where the private folder is.
    explicit AudioRecorder(AudioInputFactory inputFactory = defaultAudioInputFactory(),
                           Clock* clock = &Clock::system(), AuditLogger* auditLogger = nullptr,
                           RecordingsFolder::Locations recordingsFolder = RecordingsFolder::systemLocations(),
                           AudioRecorderOptions options = {}, QObject* parent = nullptr);
    /// Stops capture; the files are left as they are.
    ~AudioRecorder() override;

    /// RMS of the first channel of the last buffer (linear, full scale 1.0); 0 when stopped.
    float audioLevel() const { return m_audioLevel; }
    /// A segment's file is open and being written.
    bool isRecording() const { return m_isRecording; }
    /// The current segment's file, or the last stopped recording's until the next start; empty
    /// when none.
    QString recordingURL() const { return m_recordingURL; }
    /// Wall-clock start of the current segment; invalid when none.
    QDateTime recordingStartTime() const { return m_recordingStartTime; }
    /// The input of the running recording (read its `format()`); null when none runs.
    AudioInput* audioEngine() const { return m_audioEngine.get(); }
    /// Whether a segment's file is open (the object itself stays private to the recorder).
    bool hasAudioFile() const { return m_hasAudioFile; }

    /// Installs or clears (null) the streaming callback; safe while capture runs.
    void setOnBuffer(BufferCallback callback);
    bool hasOnBuffer() const;

    /// Starts a new recording, cancelling a running one (or a start under way) first. Throws
    /// `AudioRecorderError` (noInputAvailable) when there is no input device or it has no
    /// channels; `AudioFileError` when the file cannot be made; `AudioInputError` when capture
    /// cannot start or does not start within `startTimeout`, or ends before the start completes;
    /// `Cancelled` when a stop, cancel, discard, new start or the recorder's end gave it up. After
    /// a failure nothing records and no new file is left behind.
    QCoro::Task<> startRecording();
    /// A start is under way.
    bool isStarting() const { return m_pendingStart != nullptr; }
    /// Ends the recording and returns its complete file (which `recordingURL` keeps naming until
    /// `discardRecording()`); nothing when no recording runs or between segments. Gives up a
    /// start under way. Writes the
    /// recording-stopped audit entry when a segment was open.
    std::optional<QString> stopRecording();
    /// Ends the recording without an audit entry and securely deletes its file.
    void cancelRecording();
    /// Securely deletes the file at `recordingURL` and wipes the kept samples. Meant for after a
    /// stop or cancel; a segment still being written is closed first.
    void discardRecording();
    /// At quit: ends capture and securely deletes every recording the program still holds, the
    /// one being written and every file handed out whose owner has yet to delete it (a stop
    /// still waiting for its transcript), and wipes the kept samples.
    void wipeAllRecordings();
    /// Closes the current segment's file and returns it while capture goes on; nothing when no
    /// segment is open.
    std::optional<QString> finishSegment();
    /// Opens a new segment's file on the running capture. Throws `AudioRecorderError`
    /// (noInputAvailable) when capture does not run, `AudioFileError` when the file cannot be made.
    void startNewSegment();

    /// The files in use: the one being written, and every file handed out (by `stopRecording`,
    /// `finishSegment` or the watchdog) that is still on disk, since its owner has yet to
    /// transcribe and delete it. A segment file let go without being handed out is not in use.
    QStringList activeFilePaths() const;

    /// RMS of channel 0: sqrt(sum of x² / n), summed in single precision; 0 for an empty buffer.
    static float rmsLevel(const AudioBuffer& buffer);

Q_SIGNALS:
    void audioLevelChanged(float level);
    void isRecordingChanged(bool isRecording);
    void recordingURLChanged(const QString& url);
    void recordingStartTimeChanged(const QDateTime& time);
    void audioEngineChanged();
    void audioFileChanged();
    void onBufferChanged();
    /// The watchdog stopped the recording after `maxRecordingDuration`; the file is kept.
    void watchdogStoppedRecording(const QString& url);
    /// Capture ended on its own (the device went away or failed) while recording. The recorder
    /// stays as it is: stop it to get what was recorded.
    void audioInputInterrupted(const QString& reason);

private:
    struct PendingStart;

    static void openInput(std::shared_ptr<PendingStart> start);
    void finishStart(const std::shared_ptr<PendingStart>& start, std::unique_ptr<AudioInput> input,
                     std::exception_ptr error);
    enum class Resume { now, later };
    void giveUpStart(std::exception_ptr why, Resume resume = Resume::later);
    void onInputInterrupted(const std::shared_ptr<PendingStart>& start, const QString& reason);
    void dropUnstartedFile();
    static std::unique_ptr<AacFileWriter> openSegmentFile(const RecordingsFolder::Locations& locations,
                                                          AudioFormat format);
    void deleteFile(const QString& path);
    void tap(AudioBufferPtr buffer);
    void endCapture();
    /// Takes the open segment file away from the capture thread and closes it.
    void closeCurrentFile();
    void closeWriter(std::unique_ptr<AacFileWriter> writer);
    void replaceKeptBuffers();
    void writeStopAuditEntry();
    void armWatchdog();
    void disarmWatchdog();
    void onWatchdog();
    AuditLogger& auditLogger() const;

    void setAudioLevel(float level);
    void setIsRecording(bool recording);
    void setRecordingURL(const QString& url);
    void setRecordingStartTime(const QDateTime& time);
    void setHasAudioFile(bool has);

    AudioInputFactory m_inputFactory;
    Clock* m_clock;
    AuditLogger* m_auditLogger;
    RecordingsFolder::Locations m_folderLocations;
    AudioRecorderOptions m_options;
    /// The start under way; null when none.
    std::shared_ptr<PendingStart> m_pendingStart;

    float m_audioLevel = 0;
    bool m_isRecording = false;
    std::unique_ptr<AudioInput> m_audioEngine;
    bool m_hasAudioFile = false;
    QString m_recordingURL;
    QDateTime m_recordingStartTime;
    std::optional<Clock::TimePoint> m_segmentStart;
    std::optional<Clock::CallId> m_watchdog;
    /// See `activeFilePaths()`; files deleted by their owners are dropped when next asked.
    mutable QStringList m_filesInUse;

    // Shared with the capture thread. The locks are never held together.
    std::mutex m_fileMutex;
    std::unique_ptr<AacFileWriter> m_writer;
    std::mutex m_buffersMutex;
    std::vector<AudioBufferPtr> m_keptBuffers;
    mutable std::mutex m_callbackMutex;
    std::shared_ptr<const BufferCallback> m_onBuffer;
    // Level updates from buffers of an earlier capture are dropped when they arrive late.
    std::atomic<std::uint64_t> m_captureEpoch{0};
};

} // namespace quorvel
