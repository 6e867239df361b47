#pragma once

#include "base/Diagnostics.h"
#include "base/Text.h"
#include "cleanup/CommandProcessor.h"
#include "cleanup/OpenAIChatClient.h"
#include "cleanup/PostProcessor.h"
#include "core/AppState.h"
#include "core/DictationFakes.h"
#include "core/DictationHarness.h"
#include "core/SpeechEngines.h"
#include "core/TokenProvider.h"
#include "core/WatchedRecognizer.h"
#include "models/ModelContainer.h"
#include "models/TranscriptionRepository.h"
#include "platform/SettingsKeys.h"
#include "platform/UserDefaults.h"
#include "platform/audio/AudioInput.h"
#include "platform/net/HttpClient.h"
#include "platform/speech/PocketsphinxRecognizer.h"
#include "privacy/AuditLogger.h"
#include "speech/audio/AudioRecorder.h"
#include "speech/audio/VoiceActivityDetector.h"
#include "speech/engines/AppleSpeechEngine.h"
#include "speech/engines/RealtimeTranscriptionEngine.h"
#include "speech/engines/TranscriptionManager.h"
#include "speech/engines/WhisperCloudEngine.h"
#include "support/FakeAudioInput.h"
#include "support/FakeCloud.h"
#include "support/RealWork.h"
#include "support/VirtualClock.h"
#include "system/ClipboardManager.h"
#include "system/FocusedAppDetector.h"
#include "system/SelectedTextReader.h"
#include "system/SystemAudioController.h"
#include "system/TextInserter.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>
#include <deque>
#include <iostream>
#include <map>
#include <memory>
#include <vector>

namespace quorvel::test {

/// One controller over the application's real services for long dictations: the recorder on a
/// fake microphone fed in step with a virtual clock, the realtime engine streaming to FakeCloud's
/// "/v1/realtime" socket, uploads and clean-ups answered by FakeCloud, the on-device recognizer,
/// the inserter on a fake keyboard and front window, the store and audit log in a private folder.
///
/// FakeCloud answers each commit with the next of `commitAnswers` after `commitDelay`: a
/// transcript, `dropConnection`, or a service error event for an entry without a value (an empty
/// transcript is `QString("")`); with none left, an empty transcript. With `namesItems`, each
/// commit is acknowledged at once with an item id that its transcript carries, as the service
/// does, so transcripts may come in any order. Uploads answer the next of `uploadAnswers` after
/// `uploadDelay`.
class LongDictationFixture : public ::testing::Test {
public:
    static inline const QString kCommitType = QStringLiteral("input_audio_buffer.commit");
    /// A commit answer that ends the connection without a word (a dropped session).
    static inline const QString dropConnection = QStringLiteral("<drop the connection>");

    /// The controller's clock and microphone: the virtual clock and the fake microphone, or,
    /// for tests on the desktop session's virtual microphone, the system clock and the default
    /// input. FakeCloud stays on the virtual clock (its answers come when it is advanced).
    virtual bool usesRealTime() const { return false; }
    Clock* controllerClock() { return usesRealTime() ? &Clock::system() : &clock; }
    AudioInputFactory microphoneFactory() {
        return usesRealTime() ? defaultAudioInputFactory() : FakeAudioInput::factory(microphone);
    }

    void SetUp() override {
        ASSERT_TRUE(m_dir.isValid());
        m_previousSink = Diagnostics::setSink([this](const QString& line) { lines << line; });
        Clock* time = controllerClock();
        openDictationServices(*this, time, microphoneFactory(), usesRealTime());
        // The target: what was pasted stands before its caret, and selecting backwards from there
        // shows that many of its last characters as its PRIMARY selection.
        keys.onSelectBackward = [this](int characters) {
            const QString field = keys.pasted.join(QString());
            m_selectedCharacters += characters;
            selection.text = field.mid(
                Text::leftCharacters(field, Text::characterCount(field) - m_selectedCharacters).size());
        };
        keys.onPaste = [this](const QString&) { m_selectedCharacters = 0; };
        keys.onCollapse = [this] { m_selectedCharacters = 0; };

        cloud.route("POST", QStringLiteral("/v1/chat/completions")).handle([this](const RecordedRequest& r) {
            return chatAnswer(r);
        });
        cloud.route("POST", QStringLiteral("/v1/audio/transcriptions"))
            .handle([this](const RecordedRequest&) {
                QString text;
                if (!uploadAnswers.empty()) {
                    text = uploadAnswers.front();
                    uploadAnswers.pop_front();
                }
                return FakeAnswer::status(uploadStatus, text.toUtf8()).after(uploadDelay);
            });
        realtime.onFrame([this](FakeWebSocketConnection& connection, const WebSocketFrame& frame) {
            if (frame.type() == kCommitType)
                answerCommit(connection, frame);
        });

        const auto tokens = makeTokenProvider([this] { return apiKey; }, nullptr);
        postProcessor =
            std::make_unique<PostProcessor>(std::make_unique<OpenAIChatClient>(tokens, false, chatOptions()));
        commands = std::make_unique<CommandProcessor>(
            std::make_unique<OpenAIChatClient>(tokens, false, chatOptions()), audit.get());
        realtimeEngine = std::make_unique<RealtimeTranscriptionEngine>(
            tokens, false, defaults.get(), cloud.url(QStringLiteral("/")),
            cloud.url(QStringLiteral("/backend/")), time);
        WhisperCloudEngine::Options upload;
        upload.openAIBaseURL = cloud.url(QStringLiteral("/"));
        upload.clock = time;
        upload.audit = audit.get();
        manager = std::make_unique<TranscriptionManager>(
            std::make_shared<WhisperCloudEngine>(tokens, false, upload));
        manager->setLocalEngine(
            std::make_shared<AppleSpeechEngine>(recognizer, [] { return QLocale(QStringLiteral("en_US")); }));
        speech = std::make_unique<SpeechEngines>(manager.get(), realtimeEngine.get());
        // The virtual clock stands still while an answer crosses Qt's network thread or the
        // recognizer works, however long a busy machine takes over them.
        if (!usesRealTime()) {
            clock.setRealWork([this] {
                return realWorkUnderWay(*HttpClient::sharedManager(), cloud) || recognizer->isRecognizing();
            });
        }
    }

    void TearDown() override {
        if (HasFailure())
            printDiagnostics(lines);
        state.reset();
        speech.reset();
        realtimeEngine.reset();
        Diagnostics::setSink(m_previousSink);
    }

    OpenAIChatClient::Options chatOptions() {
        return fakeCloudChatOptions(cloud, controllerClock(), audit.get());
    }

    /// Builds the controller with the engine preference stored.
    AppState& makeState(TranscriptionEnginePreference preference = TranscriptionEnginePreference::hybrid) {
        defaults->setValue(SettingsKeys::transcriptionEngine, toRawValue(preference));
        const AppState::Services s = dictationServices(*this, controllerClock(), microphoneFactory());
        state = std::make_unique<AppState>(s);
        state->setModelContainer(container.get());
        return *state;
    }

    // ---- FakeCloud's answers ----

    /// A refusal names the commit it refuses by the commit's "event_id", as the service does.
    void answerCommit(FakeWebSocketConnection& connection, const WebSocketFrame& commit) {
        std::optional<QString> answer = QString();
        if (!commitAnswers.empty()) {
            answer = commitAnswers.front();
            commitAnswers.pop_front();
        }
        QString item;
        if (namesItems) {
            item = QStringLiteral("item_%1").arg(++m_items);
            connection.sendText(QJsonObject{{"type", "input_audio_buffer.committed"}, {"item_id", item}});
        }
        QJsonObject refusal{{"type", "server_error"}, {"message", "segment lost"}};
        if (const QJsonValue eventId = commit.json().value(QStringLiteral("event_id")); eventId.isString())
            refusal.insert(QStringLiteral("event_id"), eventId);
        QPointer<FakeWebSocketConnection> target(&connection);
        clock.callAfter(commitDelay, [target, answer, item, refusal] {
            if (!target)
                return;
            QJsonObject completed{{"type", "conversation.item.input_audio_transcription.completed"}};
            if (!item.isEmpty())
                completed.insert(QStringLiteral("item_id"), item);
            if (answer == dropConnection)
                target->drop();
            else if (answer) {
                completed.insert(QStringLiteral("transcript"), *answer);
                target->sendText(completed);
            } else
                target->sendText(QJsonObject{{"type", "error"}, {"error", refusal}});
        });
    }

    /// The clean-up capitalises the first letter and adds a full stop.
    FakeAnswer chatAnswer(const RecordedRequest& request) {
        const QJsonArray messages =
            QJsonDocument::fromJson(request.body).object()[QStringLiteral("messages")].toArray();
        QString dictation = messages.at(1).toObject()[QStringLiteral("content")].toString();
        dictation = dictation.mid(12);
        dictation.chop(13);
        if (!dictation.isEmpty())
            dictation[0] = dictation[0].toUpper();
        return chatCompletion(dictation + QStringLiteral(".")).after(chatDelay);
    }

    qsizetype chatRequests() const { return chatCompletionRequests(cloud); }
    qsizetype uploads() const {
        return cloud.requestsTo("POST", QStringLiteral("/v1/audio/transcriptions")).size();
    }
    qsizetype commits() const {
        qsizetype n = 0;
        for (qsizetype i = 0; i < realtime.connectionCount(); ++i)
            n += realtime.connection(i).framesOfType(kCommitType).size();
        return n;
    }

    // ---- driving ----

    /// For tests in real time (`usesRealTime()`): waits until `done` holds or `limit` has passed,
    /// moving FakeCloud's clock along.
    bool waitUntil(const std::function<bool()>& done, std::chrono::milliseconds limit) {
        for (auto passed = std::chrono::milliseconds(0); passed <= limit;
             passed += std::chrono::milliseconds(10)) {
            if (done())
                return true;
            QTest::qWait(10);
            clock.advance(std::chrono::milliseconds(10));
        }
        return done();
    }

    /// Lets the event loop, the network and the virtual clock run (10 ms steps) until `done`
    /// holds or `limit` of virtual time has passed.
    bool driveUntil(const std::function<bool()>& done,
                    std::chrono::milliseconds limit = std::chrono::seconds(30)) {
        return driveClockUntil(clock, done, limit);
    }

    /// Runs the virtual clock on past the last paste's wait for the window to fetch the words
    /// (no window fetches here), so that paste and whatever awaits it end before the controller
    /// goes: a test that ends as the words are typed leaves nothing suspended.
    void letTheLastPasteEnd() {
        (void)driveUntil([] { return false; }, std::chrono::seconds(2));
    }

    void press(HotkeyAction action = HotkeyAction::pushToTalk) {
        state->handleHotkeyAction(action, HotkeyEventType::down);
    }
    void release(HotkeyAction action = HotkeyAction::pushToTalk) {
        state->handleHotkeyAction(action, HotkeyEventType::up);
    }

    /// One stretch of the microphone: a 440 Hz tone at `amplitude` (0: silence) for `length`.
    struct Stretch {
        std::chrono::milliseconds length;
        float amplitude;
    };
    static Stretch speaking(std::chrono::milliseconds length) { return {length, 0.2f}; }
    static Stretch silence(std::chrono::milliseconds length) { return {length, 0.0f}; }

    /// Plays the stretches at real-time pace on the virtual clock (10 ms steps), letting the
    /// network and the event loop run at every step.
    void talk(const QList<Stretch>& stretches) {
        for (const Stretch& s : stretches) {
            for (auto passed = std::chrono::milliseconds(0); passed < s.length;
                 passed += std::chrono::milliseconds(10)) {
                std::vector<float> samples(480);
                for (size_t i = 0; i < samples.size(); ++i, ++m_phase)
                    samples[i] = s.amplitude * float(std::sin(2 * M_PI * 440 * double(m_phase) / 48000));
                play(samples);
                QTest::qWait(1);
                VirtualClock::settle();
                clock.advance(std::chrono::milliseconds(10));
            }
        }
    }
    void play(std::span<const float> samples) {
        if (microphone->running)
            microphone->running->play(samples);
    }

    /// The target as a text field: `field` ends at the caret, what lands replaces its selection,
    /// made backwards from the caret; `onSelection`, when set, runs once as selection keys come.
    void useTextField() {
        keys.onSelectBackward = [this](int characters) {
            fieldSelected = std::min<qsizetype>(field.size(), fieldSelected + characters);
            selection.text = field.right(fieldSelected);
            if (onSelection)
                std::exchange(onSelection, nullptr)();
        };
        keys.onPaste = [this](const QString& text) {
            field.chop(fieldSelected);
            fieldSelected = 0;
            field += text;
            selection.text.reset();
        };
        keys.onCollapse = [this] { fieldSelected = 0; };
    }

    bool isIdle() const { return state->recordingState() == RecordingState::idle; }
    bool isRecording() const { return state->recordingState() == RecordingState::recording; }
    /// Idle with nothing left running: indicator, modes, timers, recorder.
    bool settledIdle() const {
        return isIdle() && !indicator.shown && !state->isHandsFreeMode() && !state->hasLongFormTimer() &&
               !state->pttLongFormActive() && !recorder->isRecording();
    }

    /// "raw => processed" of every history record, sorted.
    QStringList historyTexts() const {
        QStringList texts;
        for (const Transcription& t : container->transcriptions().fetchAll())
            texts << t.rawText + QStringLiteral(" => ") + t.processedText;
        texts.sort();
        return texts;
    }
    /// The seconds of each history record, by its processed text.
    std::map<QString, double> historySeconds() const {
        std::map<QString, double> seconds;
        for (const Transcription& t : container->transcriptions().fetchAll())
            seconds[t.processedText] = t.durationSeconds;
        return seconds;
    }
    int linesStartingWith(const QString& prefix) const { return countLinesStartingWith(lines, prefix); }

    QString field;
    qsizetype fieldSelected = 0;
    std::function<void()> onSelection;

    QTemporaryDir m_dir;
    VirtualClock clock;
    FakeCloud cloud{&clock};
    FakeWebSocketEndpoint& realtime = cloud.webSocket(QStringLiteral("/v1/realtime"));
    std::optional<QString> apiKey = QStringLiteral("sk-test");
    std::deque<std::optional<QString>> commitAnswers;
    std::chrono::milliseconds commitDelay{0};
    bool namesItems = false;
    std::deque<QString> uploadAnswers;
    int uploadStatus = 200;
    std::chrono::milliseconds uploadDelay{0};
    std::chrono::milliseconds chatDelay{0};
    QStringList lines;
    std::unique_ptr<UserDefaults> defaults;
    std::unique_ptr<AuditLogger> audit;
    std::unique_ptr<ModelContainer> container;
    std::shared_ptr<FakeAudioInput::Device> microphone = std::make_shared<FakeAudioInput::Device>();
    std::unique_ptr<AudioRecorder> recorder;
    FakeFrontWindow front;
    FakeKeySynthesizer keys;
    FakeUserInput userInput;
    FakeSelectionReader selection;
    FakeMediaPlayers players;
    RecordingIndicatorSpy indicator;
    std::unique_ptr<ClipboardManager> clipboard;
    std::unique_ptr<ClipboardManager> selectionClipboard;
    std::unique_ptr<TextInserter> inserter;
    std::unique_ptr<FocusedAppDetector> detector;
    std::unique_ptr<SelectedTextReader> selectedText;
    std::unique_ptr<SystemAudioController> media;
    std::unique_ptr<VoiceActivityDetector> vad;
    std::unique_ptr<PostProcessor> postProcessor;
    std::unique_ptr<CommandProcessor> commands;
    std::unique_ptr<RealtimeTranscriptionEngine> realtimeEngine;
    std::shared_ptr<WatchedRecognizer> recognizer =
        std::make_shared<WatchedRecognizer>(std::make_shared<PocketsphinxRecognizer>());
    std::unique_ptr<TranscriptionManager> manager;
    std::unique_ptr<SpeechEngines> speech;
    std::unique_ptr<AppState> state;

private:
    Diagnostics::Sink m_previousSink;
    qint64 m_phase = 0;
    int m_items = 0;
    qsizetype m_selectedCharacters = 0;
};

} // namespace quorvel::test
