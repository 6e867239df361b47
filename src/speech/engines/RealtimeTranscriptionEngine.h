#pragma once

#include "base/Clock.h"
#include "base/ResumeOnce.h"
#include "platform/AppConfiguration.h"
#include "platform/audio/AudioBuffer.h"
#include "speech/engines/RealtimeAudioFeed.h"
#include "speech/engines/RealtimeCommitLedger.h"
#include "speech/engines/StreamingTranscriptionEngine.h"

#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QUrl>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QWebSocket;

namespace quorvel {

class UserDefaults;
struct RealtimeServerEvent;

/// Streams the microphone to the realtime transcription service over one WebSocket while the
/// user speaks, and returns the transcript when an utterance is committed.
///
///     RealtimeTranscriptionEngine engine(tokenProvider, useProxy, &defaults);
///     co_await engine.preWarm(format);                       // between dictations: connect ahead
///     co_await engine.startSession(format, token);           // reuses a ready session
///     recorder.setOnBuffer([&](const AudioBuffer& b) { engine.appendAudio(b); });
///     QString text = co_await engine.finalizeStreamingTranscription(
///         RealtimeTranscriptionEngine::AfterCommit::stopAudio, token);
///
/// Direct mode (`useProxy` false): the token provider's token (the developer key) authorizes the
/// socket. Proxied mode: it is the user's access token, exchanged at the backend for an ephemeral
/// token first. The socket goes to the OpenAI API root with wss (ws only for a loopback root).
///
/// Threads: the engine lives on the thread that made it (the main thread), which does all socket
/// work, so frames go out in the order they are cut and the session's state has one owner.
/// `appendAudio` runs on the capture thread: it converts and holds audio under a lock and posts
/// due chunks to the engine's thread. `isConnectedAndReady` may be called on any thread; every
/// other method on the engine's thread. Clear the recorder's callback before destroying the engine.
///
/// Session starts are single-flight: a dictation's start that finds a pre-warm connecting joins
/// that attempt (and the session then belongs to the dictation: no pre-warm refresh closes it).
/// A session serves only the settings it was opened with: its "session.update" (the "language"
/// setting) and the credential that authorized it. A start or a pre-warm that finds a ready
/// session opened with other settings connects afresh, so a change takes effect from the next
/// dictation; a dictation under way keeps its session to the end.
/// Each finalize returns its own commit's transcript or throws; never another commit's words.
/// Several commits may wait at once (a dictation started while the last one's commit is still
/// unanswered reuses the session), and each gets its own transcript whenever it comes. A
/// transcript is placed by the item id the service gave the commit, or, with a service that names
/// no items, in commit order; transcripts of abandoned waits are dropped. An error refuses a
/// commit when it names the commit's "event_id" (or item), or when that commit is the only one
/// waiting; one that names no commit while several wait fails them all. A failed transcription
/// of a commit's item fails that commit at once, as an error naming the item does. When what comes later on
/// the session could land on the wrong commit (such an error, or an answer overdue, while a commit
/// has no item id to be known by), every wait fails and the session is closed; later commits go
/// to a fresh one. The caller transcribes a failed commit's audio by other means. The service is
/// trusted to acknowledge and answer (or refuse) its commits in order; `RealtimeCommitLedger`
/// holds these rules.
/// Audio of a dropped or cancelled session, or left from a failed finalize, is wiped and never
/// sent into a later session.
///
/// Lifetime: every coroutine and timer callback that can run after the engine is gone takes
/// `lifetime()` before it suspends and returns when it has expired; the destructor ends it first,
/// so even the waiters it resumes itself see the engine as gone. Ids tell a stale socket, attempt
/// or transcript from the current one (`m_connectionId`, `m_attemptId`, the wait ids); a
/// `CancelToken` only ever ends a wait. Fire-and-forget work goes through `spawnNow`.
///
/// Errors: `TranscriptionError` cases, the network layer's `NetworkError` for a failed token
/// request or socket (unchanged), `Cancelled` when a wait or start is cancelled.
class RealtimeTranscriptionEngine final : public QObject, public StreamingTranscriptionEngine {
    Q_OBJECT
public:
    /// Yields the bearer credential: the developer key, the signed-in user's access token, or
    /// nothing. Called once per connection attempt, on the engine's thread.
    using TokenProvider = std::function<QCoro::Task<std::optional<QString>>()>;

    /// What happens to microphone audio after a finalize's commit.
    enum class AfterCommit {
        /// The dictation ends (push-to-talk release): the converter is flushed into the last
        /// chunk, and later audio is neither sent nor kept until the session is next started or
        /// reused.
        stopAudio,
        /// More utterances follow on this session (hands-free, long-hold segments): audio after
        /// the commit keeps streaming for the next one.
        keepStreaming,
    };

    struct Options {
        /// The longest wait for the transcript of one commit.
        std::chrono::milliseconds transcriptTimeout{std::chrono::seconds(10)};
        /// An idle pre-warmed session is replaced after this long, before its token expires.
        std::chrono::milliseconds preWarmRefreshInterval{std::chrono::seconds(100)};
        /// Time-out of the backend's ephemeral-token request.
        std::chrono::milliseconds tokenRequestTimeout{std::chrono::seconds(10)};
        /// Time-out of the WebSocket handshake.
        std::chrono::milliseconds connectTimeout{std::chrono::seconds(60)};

        static Options defaults() { return {}; }
    };

    /// The audio chunk threshold: 2,400 samples, 100 ms at 24 kHz.
    static constexpr qsizetype targetChunkBytes = RealtimeAudioFeed::chunkBytes;

    /// `defaults` supplies the "language" setting read at every connection (may be null: no
    /// language is sent). `openAIBaseURL` and `backendBaseURL` are the service roots.
    RealtimeTranscriptionEngine(TokenProvider tokenProvider, bool useProxy, UserDefaults* defaults,
                                QUrl openAIBaseURL = AppConfiguration::openAIBaseURL(),
                                QUrl backendBaseURL = AppConfiguration::backendBaseURL(),
                                Clock* clock = &Clock::system(), Options options = Options::defaults(),
                                QObject* parent = nullptr);
    ~RealtimeTranscriptionEngine() override;

    /// Always true; the engine transcribes only live audio.
    bool isAvailable() const override { return true; }
    /// Always throws `TranscriptionError::engineUnavailable`.
    QCoro::Task<QString> transcribe(QString audioFilePath, std::optional<QString> language,
                                    CancelToken cancel) override;

    /// A session is open and ready for audio. Any thread.
    bool isConnectedAndReady() const;

    /// Makes a session ready for a dictation and opens its audio gate: reuses a ready session
    /// opened with the current settings (stopping its pre-warm refresh), joins a connection
    /// attempt in flight, or connects (closing a ready session opened with other settings; the
    /// dictation's audio waits for the new one).
    /// Throws `TranscriptionError::apiKeyMissing` without a token (`sessionExpired` when the
    /// signed-in session could not be renewed), the token request's and the
    /// socket's errors, or `Cancelled` (`cancel`, or `cancelSession()` meanwhile; cancelling
    /// `cancel` does not stop an attempt that others share). `cancel` ends every wait at once,
    /// also the credential's (a renewal may take long): a ready session whose settings were still
    /// being checked then is closed, carrying none of the dictation's audio.
    QCoro::Task<> startSession(AudioFormat inputFormat, CancelToken cancel = {}) override;

    /// Feeds one captured buffer. Capture thread; never blocks on the network.
    void appendAudio(const AudioBuffer& buffer) override;

    /// Sends the audio not yet sent, commits it and waits (at most `transcriptTimeout`) for its
    /// transcript, which may be empty. The session stays open unless its answers fell in doubt. Throws
    /// `networkError` when the session dropped (at once) or drops while waiting,
    /// `engineUnavailable` without a socket, `apiError` for a service error event that refuses
    /// the commit or may have (an error naming no commit while others wait too), `timeout`,
    /// `invalidResponse` when the session closed because another commit's answer put this one's
    /// in doubt, a send's `NetworkError`, or `Cancelled` (`cancel`, a cancel, or a new session).
    /// An older finalize still waiting keeps its own wait.
    QCoro::Task<QString> finalizeStreamingTranscription(AfterCommit after, CancelToken cancel = {});
    /// The end of a dictation: `AfterCommit::stopAudio`.
    QCoro::Task<QString> finalizeStreamingTranscription(CancelToken cancel) override;

    /// Between utterances on a session that stays open: forgets gathered transcript pieces and
    /// the audio not yet cut into a chunk, and clears a dropped session's mark.
    void resetForNextUtterance();
    /// Ends the session: closes the socket (1001), wipes unsent audio, closes the audio gate,
    /// ends a pending wait and a connection attempt with `Cancelled`. Safe without a session.
    void cancelSession() override;

    /// Opens a session ahead of a dictation and keeps it fresh: replaced every
    /// `preWarmRefreshInterval` while no dictation claims it. Skipped when a session opened with
    /// the current settings is ready; a ready one opened with other settings is replaced, unless
    /// a dictation is using it. Never throws; failures are logged.
    QCoro::Task<> preWarm(AudioFormat inputFormat);
    /// A dictation claims the pre-warmed session: stops its refresh, forgets the cached format
    /// and opens its audio gate. The session itself stays open.
    void cancelPreWarm();

Q_SIGNALS:
    /// A chunk became due on the capture thread (queued to the engine's thread).
    void audioDue(QPrivateSignal);

private:
    /// Expires when the engine is destroyed.
    using Lifetime = std::weak_ptr<const void>;
    Lifetime lifetime() const { return m_lifetime; }

    /// What a session was opened with. The credential is kept as a digest: the engine holds no
    /// copy of a secret for the session's lifetime.
    struct SessionSettings {
        QJsonObject sessionUpdate;
        QByteArray credentialDigest;
        bool operator==(const SessionSettings&) const = default;
    };

    struct Wait {
        RealtimeCommitLedger::WaitId id = 0;
        ResumeOnce<QString> result;
        Clock::CallId timer = 0;
        Clock::TimePoint committedAt{};
    };

    QCoro::Task<> joinOrConnect(AudioFormat inputFormat, bool forDictation, CancelToken cancel);
    QCoro::Task<> runConnectAttempt(AudioFormat inputFormat, quint64 attemptId, ResumeOnce<bool> done);
    QCoro::Task<> connectSession(AudioFormat inputFormat);
    void wireSocket(QWebSocket* socket, quint64 connectionId);
    void dropConnection(std::exception_ptr waitError);
    void connectionLost(quint64 connectionId, QString description);

    /// The settings a connection opened now would have; asks the token provider. Nothing when
    /// `cancel` comes first (the provider's work goes on by itself); the provider's errors.
    QCoro::Task<std::optional<SessionSettings>> settingsNow(CancelToken cancel);
    /// A dictation feeds the session or waits for a transcript from it.
    bool isInUse() const;

    /// The stored "language" setting; nothing without one (or without settings).
    std::optional<QString> languageSetting() const;
    void sendMessage(const QJsonObject& event);
    /// Sends the "session.update" of the current "language" setting; returns it.
    QJsonObject sendSessionUpdate();
    void sendAudioChunk(const QByteArray& chunk);
    void drainDueChunks();
    void handleFrame(quint64 connectionId, const QByteArray& bytes);
    void handleTranscriptCompleted(const RealtimeServerEvent& event);
    void handleResponseDone();
    void handleServerError(const RealtimeServerEvent& event);
    /// "conversation.item.input_audio_transcription.failed": the commit of the named item fails.
    void handleTranscriptionFailed(const RealtimeServerEvent& event);
    /// Fails the waits `verdict` names with `error`; when the session's answers are in doubt,
    /// retires the session.
    void settle(const RealtimeCommitLedger::Verdict& verdict, std::exception_ptr error);
    /// Closes a session on which an answer could reach the wrong commit: `failed` end with
    /// `error`, every other wait with `invalidResponse`, and a finalize of audio streamed into it
    /// fails at once, as after a dropped connection.
    void retireSession(const std::vector<RealtimeCommitLedger::WaitId>& failed, std::exception_ptr error);

    /// Ends the wait `id` with `outcome`; false when it no longer waits.
    bool resumeWait(RealtimeCommitLedger::WaitId id, std::variant<QString, std::exception_ptr> outcome);
    /// Ends every wait with `error`.
    void failWaits(std::exception_ptr error);
    /// The time for the answer to the commit of `id` is up.
    void answerOverdue(RealtimeCommitLedger::WaitId id);
    void schedulePreWarmRefresh();
    void cancelRefresh();
    void logLifecycle(const QString& label);

    TokenProvider m_tokenProvider;
    bool m_useProxy;
    UserDefaults* m_defaults;
    QUrl m_openAIBaseURL;
    QUrl m_backendBaseURL;
    Clock* m_clock;
    Options m_options;
    std::shared_ptr<const void> m_lifetime = std::make_shared<char>(0);

    RealtimeAudioFeed m_feed;
    QPointer<QWebSocket> m_socket;
    /// Changes whenever a connection is dropped or replaced, so that a stale socket's signals and
    /// a superseded connection attempt act on nothing.
    quint64 m_connectionId = 0;
    std::optional<ResumeOnce<bool>> m_opening;
    std::optional<CancelSource> m_connectCancel;
    std::optional<ResumeOnce<bool>> m_connecting;
    quint64 m_attemptId = 0;
    /// A dictation uses the session (or the attempt in flight): no refresh may close it.
    bool m_claimedByDictation = false;
    std::optional<AudioFormat> m_cachedInputFormat;
    std::optional<Clock::CallId> m_refreshCall;
    /// Those of the open session; nothing without one.
    std::optional<SessionSettings> m_sessionSettings;

    std::optional<QString> m_currentSessionID;
    QStringList m_transcriptSegments;
    QString m_deltaAccumulator;
    /// The finalizes waiting for their transcripts, oldest commit first.
    std::vector<Wait> m_waits;
    RealtimeCommitLedger::WaitId m_lastWaitId = 0;
    RealtimeCommitLedger m_commits;

    std::optional<Clock::TimePoint> m_sessionOpenedAt;
    bool m_audioWasSentInSession = false;
    bool m_sessionDroppedUnexpectedly = false;
};

} // namespace quorvel
