#pragma once

#include "base/CancelToken.h"
#include "base/Clock.h"
#include "cleanup/ProcessingContext.h"
#include "core/DictationHost.h"
#include "core/DictationLedger.h"
#include "core/DictationServices.h"
#include "core/RecordingState.h"
#include "speech/engines/TranscriptionEnginePreference.h"
#include "system/FocusedAppInfo.h"
#include "system/HotkeyAction.h"
#include "system/HotkeyEventType.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>

#include <chrono>
#include <memory>
#include <optional>

namespace quorvel {

class HandsFreeSession;
class HotkeyListenerStartup;
class LongFormSegments;
class PressRefusal;
class PushToTalkStop;
class RealtimePreWarm;
class RecordingWatch;
class ModelContainer;
class TextDelivery;
class TranscriptionEngineSettings;

/// The dictation controller: the one owner of the dictation state. It turns shortcut actions into
/// recordings, transcriptions, clean-ups, insertions and history records.
///
///     AppState state(services);              // registers defaults, applies the engine preference
///     state.setModelContainer(container);    // history, snippets, styles and the dictionary
///     state.setup();                         // starts the shortcut listener once it may
///     // shortcut actions arrive through handleHotkeyAction(action, down/up)
///
/// Push-to-talk: a press starts a dictation (front application fixed as the target, indicator
/// shown, recorder and, for the streaming and hybrid preferences, the realtime stream started); the
/// release takes the realtime transcript or transcribes the recorded file, then applies a command
/// to the selected text, expands a snippet, or cleans the text within `cleanupTimeout` and inserts
/// it, writing a history record unless privacy mode is on.
///
/// Every dictation has a generation. An ending (stop, failure, cancel) touches the shared state
/// (state, indicator, media, error, selection) only while its generation is current, so a late
/// stop never resets a newer dictation, and touches the recorder only while its dictation still
/// holds it (`DictationLedger` keeps both). A release that arrives while the start is still under
/// way is kept and stops the dictation as soon as the start has finished.
///
/// One dictation at a time: a push-to-talk or command press while the last dictation is still
/// being finished (its last words, upload or commit, clean-up and replacement) starts nothing and
/// tells the user so; Escape lets the stop under way go on. A hands-free press then turns the mode
/// on at once, and its session begins listening the moment the finish is done; the next press (or
/// Escape) turns it off again, recording nothing if it had not begun.
///
/// The controller keeps start, cancel, the head of each stop and the generations; its helpers own
/// the rest and see it only through `DictationHost`: `HotkeyListenerStartup` (the shortcut
/// listener's set-up and retries, onboarding completion, binding migration), `TextDelivery`
/// (command, snippet, clean-up race, insertion, batch clean-up), `PushToTalkStop` (a released
/// hold's transcript and its delivery), `HandsFreeSession` and `LongFormSegments` (the two modes
/// that type pieces while the user speaks), `RealtimePreWarm` (the session opened ahead of the
/// next dictation) and `TranscriptionEngineSettings` (the engine preference and local-only mode).
///
/// The public face below is what pages, the tray and the application entry bind to: the
/// properties and their signals, the set-up and settings commands, and the dictation commands.
/// Failures end in `errorMessage()`; nothing throws out of the public operations. Every wait runs
/// on the injected clock. Main thread only; the services must outlive the controller.
class AppState : public QObject, private DictationHost {
    Q_OBJECT
    Q_PROPERTY(QString currentTranscription READ currentTranscription NOTIFY currentTranscriptionChanged)
    Q_PROPERTY(QString lastTranscription READ lastTranscription NOTIFY lastTranscriptionChanged)
    Q_PROPERTY(float audioLevel READ audioLevel NOTIFY audioLevelChanged)
    Q_PROPERTY(bool isHandsFreeMode READ isHandsFreeMode NOTIFY isHandsFreeModeChanged)
    Q_PROPERTY(bool isOnboardingComplete READ isOnboardingComplete NOTIFY isOnboardingCompleteChanged)

public:
    using RecordingState = quorvel::RecordingState;
    /// What the controller works with; see `DictationServices`.
    using Services = DictationServices;

    /// The documented waits; tests shorten nothing, they advance a virtual clock.
    struct Options {
        std::chrono::milliseconds cleanupTimeout{5000};
        std::chrono::milliseconds batchCleanupTimeout{8000};
        std::chrono::milliseconds levelInterval{33};
        std::chrono::milliseconds longFormInterval{5000};
        std::chrono::milliseconds fastRetryInterval{2000};
        int fastRetryAttempts = 10;
        std::chrono::milliseconds slowRetryInterval{10000};
        int slowRetryAttempts = 12;
        std::chrono::milliseconds startRetryInterval{2000};
        int startRetryAttempts = 3;
        static Options defaults() { return {}; }
    };

    /// Registers the default switches, reads the onboarding flag, applies the stored engine
    /// preference (local when local-only mode is on) and installs the shortcut-action and
    /// permission-granted handlers.
    explicit AppState(Services services, Options options = Options::defaults(), QObject* parent = nullptr);
    ~AppState() override;

    // ---- Observed state ----
    RecordingState recordingState() const override { return m_recordingState; }
    /// The final text of the most recently finished dictation.
    QString currentTranscription() const { return m_currentTranscription; }
    /// The same text; pasteLastTranscript() inserts it again.
    QString lastTranscription() const { return m_lastTranscription; }
    /// The microphone level of the latest buffer while recording (for the tray menu).
    float audioLevel() const { return m_audioLevel; }
    /// The last failure on the dictation path, for the user; cleared by a start and a cancel.
    std::optional<QString> errorMessage() const { return m_errorMessage; }
    /// The application in front when the current dictation started.
    std::optional<FocusedAppInfo> dictationTargetApp() const { return m_dictationTargetApp; }
    /// The selection read at a command-mode start; nothing for an ordinary dictation.
    std::optional<QString> selectedTextForCommand() const { return m_selectedTextForCommand; }
    /// What the current dictation took at its start.
    DictationRecord currentDictation() const override { return m_dictations.current(); }
    /// The next start reads the selection for a command.
    bool forceCommandMode() const { return m_forceCommandMode; }
    bool isHandsFreeMode() const override { return m_isHandsFreeMode; }
    bool isOnboardingComplete() const;
    /// The long-form timer of the current hold is armed.
    bool hasLongFormTimer() const;
    bool pttLongFormActive() const;
    /// A pre-warm task is live (until its replacement or a switch away from streaming).
    bool hasPreWarmTask() const;
    /// A developer key or a signed-in account: what cloud transcription and the clean-up need.
    bool hasCloudCredentials() const;
    static inline const QString cloudCredentialsNeededMessage =
        QStringLiteral("Cloud transcription needs an account or an API key.");
    /// Said at a push-to-talk or command press while the last dictation is still being finished;
    /// names the cancel shortcut, which ends the wait at once, when one is bound.
    QString dictationRefusedMessage() const;
    /// Said at a hands-free press while the last dictation is still being finished: the mode is
    /// on and listens once that dictation is done.
    QString handsFreeWaitingMessage() const;
    /// How long a refused push-to-talk or command press goes unsaid: a press that turns out to be
    /// the first key of a chord (Alt, then Ctrl+Space) is then never said at all.
    static constexpr std::chrono::milliseconds refusalChordGrace{400};
    /// A hands-free press this soon after the chord of a push-to-talk press that stopped the mode
    /// is that same gesture (Alt held first, then Ctrl+Space), not a new start.
    static constexpr std::chrono::milliseconds stopChordGrace{1000};
    /// Changes with every start and every cancel.
    quint64 dictationGeneration() const override { return m_dictations.generation(); }

    ModelContainer* modelContainer() const override { return m_container; }
    /// The store that history records go into and snippets, styles and the dictionary come from.
    /// May be null (nothing is recorded or looked up). Must outlive the controller or be reset.
    void setModelContainer(ModelContainer* container);

    const Services& services() const { return m_services; }

    // ---- Set-up and settings ----
    /// Applies "showInDock" and, once onboarding is complete, starts the shortcut listener,
    /// retrying every 2 s (10 times) and then every 10 s (12 times).
    void setup();
    void completeOnboarding();
    void startHotkeysIfReady();
    /// Carries the push-to-talk shortcut of the first stored settings record into the bindings,
    /// once.
    void migrateHotkeyBindingsIfNeeded();
    /// Switches local-only mode (the settings page stores the switch itself): keeps the engine to
    /// restore and forces `local`, or restores it.
    void setLocalOnlyMode(bool enabled);
    /// Stores the engine preference ("transcriptionEngine" is the caller's business). Switching to
    /// `cloud` or `local` while no dictation runs ends a pre-warmed realtime session.
    void setPreferredEngine(TranscriptionEnginePreference preference);

    // ---- The dictation ----
    /// Routes one shortcut event; the work runs in its own task on the main thread.
    void handleHotkeyAction(HotkeyAction action, HotkeyEventType eventType);
    /// Starts a dictation from `idle`; returns at once in any other state.
    QCoro::Task<> startDictation() override;
    /// Ends a push-to-talk dictation and delivers its text; returns at once unless recording.
    QCoro::Task<> stopDictation();
    /// Cancels whatever runs; the state is `idle` afterwards. A stop under way still inserts its
    /// text but no longer touches the state.
    QCoro::Task<> cancelDictation();
    /// Ends the dictation of `generation` while it is still starting or recording, wiping its
    /// recording as a cancel does; anything else (an older dictation being processed, a
    /// hands-free session) goes on untouched. A press that turned out to be a chord ends so.
    QCoro::Task<> abandonDictation(quint64 generation);
    /// Inserts `lastTranscription()` again (nothing when it is empty), in its place among every
    /// dictation's insertions. During a session's or a hold's finish it waits for the finish's
    /// clean-up and types the last transcript of that moment. While a hands-free session or a
    /// long hold runs with words whose paste reached no window, types those words among its
    /// pieces instead.
    void pasteLastTranscript();
    /// Replaces the pre-warm task: opens a realtime session ahead of the next dictation.
    void schedulePreWarm() override;

    // ---- Clean-up and insertion (through TextDelivery) ----
    /// Clean-up is on, local-only mode off, and a developer key or a signed-in user exists.
    bool isCleanupAllowed() const;
    /// Cleans `transcript` within `cleanupTimeout` when allowed (raw text on failure or time-out),
    /// sets the transcription fields, records it unless privacy mode is on, and inserts it.
    QCoro::Task<> processAndInsert(QString transcript, bool isFragment, bool prependSpace);
    /// The writing style, dictionary and category of the dictation's target.
    ProcessingContext buildProcessingContext();
    /// Cleans the whole text of a session already inserted in `insertionCount` pieces within
    /// `batchCleanupTimeout`. When the cleaned text differs and no newer dictation began
    /// meanwhile, it replaces the pieces while they still stand before the caret of the target,
    /// which is in front and not a terminal. Returns the text that stands there now: the cleaned
    /// text, or `text` when nothing was replaced.
    QCoro::Task<QString> batchAICleanup(QString text, qint64 insertionCount, ProcessingContext context);

Q_SIGNALS:
    void recordingStateChanged(quorvel::RecordingState state);
    void currentTranscriptionChanged();
    void lastTranscriptionChanged();
    void audioLevelChanged(float level);
    void errorMessageChanged();
    void dictationTargetAppChanged();
    void selectedTextForCommandChanged();
    void forceCommandModeChanged();
    void isHandsFreeModeChanged();
    void isOnboardingCompleteChanged();
    void modelContainerChanged();
    /// A word for the user about a press that starts nothing now (refused while the last
    /// dictation is finished, or a hands-free mode waiting for it). Said as a desktop
    /// notification; unlike a failure it never stands in `errorMessage()`, so a failure the user
    /// has yet to read stays.
    void noticeSaid(const QString& message);

private:
    QCoro::Task<> routeHotkeyAction(HotkeyAction action, HotkeyEventType eventType);
    QCoro::Task<> finishRecording(std::optional<QString> stoppedFile);
    /// The last dictation is still being finished (a stop no cancel has overtaken): no new one
    /// starts.
    bool isFinishing() const;
    /// Turns hands-free mode on at a press during a finish; it listens once the finish is done.
    void waitForFinishInHandsFreeMode();
    /// Starts the listening of a hands-free mode turned on during a finish, once nothing is
    /// being finished any more.
    void listenIfFinished();
    /// Starts a dictation for a shortcut's down, noting it as that press's if it started one.
    QCoro::Task<> startDictationFor(HotkeyAction action);
    /// Ends a dictation whose start was given up under it without a cancel or a newer start: idle,
    /// or, for a recording of hands-free mode still on, the mode's end.
    QCoro::Task<> settleGivenUpStart(bool handsFree);
    QCoro::Task<> startHandsFreeMode();

    /// A dictation's last step: no command pending, idle, media resumed; outside hands-free mode
    /// the indicator is hidden and the next stream pre-warmed.
    void finishRound();
    /// Back to idle after a command or a snippet: command flag off, media resumed, indicator hidden.
    void settleIdle();

    // DictationHost: what the helpers may do.
    bool ownsRecording(quint64 generation) const override { return m_dictations.ownsRecording(generation); }
    bool hasBegunAfter(quint64 generation) const override { return m_dictations.hasBegunAfter(generation); }
    bool isStarting() const override { return m_dictations.isStarting(); }
    void discardRecordingOf(const std::optional<QString>& file, quint64 generation) override {
        m_dictations.discardRecordingOf(file, generation);
    }
    DictationHost& host() { return *this; }
    void setRecordingState(RecordingState state) override;
    void setHandsFreeMode(bool on) override;
    void reportError(QString message) override;
    void withdrawError(const QString& message) override {
        if (m_errorMessage == message)
            setErrorMessage(std::nullopt);
    }
    void sayNotice(const QString& message) override { Q_EMIT noticeSaid(message); }
    void showTranscription(const QString& text) override;
    void keepForPaste(const QString& words) override;
    void clearSelectedTextForCommand() override;
    void resumeMedia() override;
    void hideIndicator() override;

    void setCurrentTranscription(const QString& text);
    void setLastTranscription(const QString& text);
    void setAudioLevel(float level);
    void setErrorMessage(std::optional<QString> message);
    void setDictationTargetApp(std::optional<FocusedAppInfo> target);
    void setSelectedTextForCommand(std::optional<QString> text);
    void setForceCommandMode(bool on);

    Services m_services;
    Options m_options;
    Clock* m_clock;
    ModelContainer* m_container = nullptr;

    RecordingState m_recordingState = RecordingState::idle;
    QString m_currentTranscription;
    QString m_lastTranscription;
    float m_audioLevel = 0;
    std::optional<QString> m_errorMessage;
    std::optional<FocusedAppInfo> m_dictationTargetApp;
    std::optional<QString> m_selectedTextForCommand;
    bool m_forceCommandMode = false;
    bool m_isHandsFreeMode = false;

    // Generations, each dictation's record, the start under way and who holds the recorder.
    DictationLedger m_dictations;
    // The push-to-talk press held now stopped hands-free mode.
    bool m_pressStoppedHandsFree = false;
    // When that press turned into a chord.
    std::optional<Clock::TimePoint> m_stopChordAt;

    // The helpers; each sees the controller through DictationHost only.
    std::unique_ptr<RealtimePreWarm> m_preWarm;
    std::unique_ptr<TranscriptionEngineSettings> m_engines;
    std::unique_ptr<HotkeyListenerStartup> m_listener;
    std::unique_ptr<TextDelivery> m_delivery;
    std::unique_ptr<HandsFreeSession> m_handsFree;
    std::unique_ptr<LongFormSegments> m_longForm;
    std::unique_ptr<PushToTalkStop> m_pushToTalkStop;
    // A push-to-talk or command press refused during a finish, said after `refusalChordGrace`
    // or at its release when sooner; never when the press turns out to be a chord.
    std::unique_ptr<PressRefusal> m_refusals;
    // The recorder's level, its time limit and capture that ends on its own.
    std::unique_ptr<RecordingWatch> m_recordingWatch;
};

} // namespace quorvel
