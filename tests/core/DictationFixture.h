#pragma once

#include "base/Diagnostics.h"
#include "cleanup/CommandProcessor.h"
#include "cleanup/OpenAIChatClient.h"
#include "cleanup/PostProcessor.h"
#include "core/AppState.h"
#include "core/DictationFakes.h"
#include "core/DictationHarness.h"
#include "core/SpeechEngines.h"
#include "core/TokenProvider.h"
#include "models/ModelContainer.h"
#include "models/TranscriptionRepository.h"
#include "platform/UserDefaults.h"
#include "platform/net/HttpClient.h"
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

#include <QCoreApplication>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <iostream>
#include <memory>
#include <vector>

namespace quorvel::test {

/// One controller over its real services: the recorder on a fake microphone, the inserter and the
/// selection reader on a fake keyboard and front window, the clean-up and command clients against
/// FakeCloud, the store and the audit log in a private folder, every wait on a virtual clock.
/// The speech side is scripted (ScriptedTranscriber).
class DictationFixture : public ::testing::Test {
public:
    void SetUp() override {
        ASSERT_TRUE(m_dir.isValid());
        m_previousSink = Diagnostics::setSink([this](const QString& line) { lines << line; });
        openDictationServices(*this, &clock, FakeAudioInput::factory(microphone));

        cloud.route("POST", QStringLiteral("/v1/chat/completions")).handle([this](const RecordedRequest& r) {
            return chatAnswer(r);
        });
        const auto tokens = makeTokenProvider([this] { return apiKey; }, nullptr);
        wireSpeech(tokens);
        postProcessor =
            std::make_unique<PostProcessor>(std::make_unique<OpenAIChatClient>(tokens, false, chatOptions()));
        commands = std::make_unique<CommandProcessor>(
            std::make_unique<OpenAIChatClient>(tokens, false, chatOptions()), audit.get());
        // The virtual clock stands still while an answer crosses Qt's network thread or a pool
        // thread works, however long a busy machine takes over them.
        clock.setRealWork([this] { return realWorkUnderWay(*HttpClient::sharedManager(), cloud); });
    }

    void TearDown() override {
        if (HasFailure())
            printDiagnostics(lines);
        state.reset();
        recorder->setOnBuffer(nullptr);
        Diagnostics::setSink(m_previousSink);
    }

    /// The speech side: the upload engine and the realtime engine against FakeCloud, the on-device
    /// engine on a fake recognizer, all behind the transcription manager.
    void wireSpeech(const OpenAIChatClient::TokenProvider& tokens) {
        cloud.route("POST", QStringLiteral("/v1/audio/transcriptions"))
            .handle([this](const RecordedRequest&) {
                if (uploadStatus != 200)
                    return FakeAnswer::status(uploadStatus, uploadText.toUtf8()).after(uploadDelay);
                return FakeAnswer::status(200, uploadText.toUtf8()).after(uploadDelay);
            });
        realtimeEndpoint = &cloud.webSocket(QStringLiteral("/v1/realtime"));
        realtimeEndpoint->onFrame([this, items = std::make_shared<int>(0)](
                                      FakeWebSocketConnection& connection, const WebSocketFrame& frame) {
            if (frame.type() != QStringLiteral("input_audio_buffer.commit"))
                return;
            const QString item = QStringLiteral("item_%1").arg(++*items);
            connection.sendText(QJsonObject{{"type", "input_audio_buffer.committed"}, {"item_id", item}});
            if (finalizeFails) {
                connection.sendText(QJsonObject{
                    {"type", "error"},
                    {"error", QJsonObject{{"message", "no transcript"}, {"type", "server_error"}}}});
                return;
            }
            connection.sendText(QJsonObject{{"type", "conversation.item.input_audio_transcription.completed"},
                                            {"item_id", item},
                                            {"transcript", streamedText}});
        });
        buildEngines(tokens, false, cloud.url(QStringLiteral("/")), cloud.url(QStringLiteral("/backend/")),
                     cloud.url(QStringLiteral("/")));
    }

    /// The engines themselves: uploads to `uploadRoot`, the realtime service at `realtimeRoot`
    /// (its token from the backend at `backendRoot` when proxied), the on-device recognizer.
    void buildEngines(const OpenAIChatClient::TokenProvider& tokens, bool realtimeProxied, QUrl realtimeRoot,
                      QUrl backendRoot, QUrl uploadRoot) {
        WhisperCloudEngine::Options uploadOptions;
        uploadOptions.openAIBaseURL = std::move(uploadRoot);
        uploadOptions.clock = &clock;
        uploadOptions.audit = audit.get();
        manager = std::make_unique<TranscriptionManager>(
            std::make_shared<WhisperCloudEngine>(tokens, false, uploadOptions));
        manager->setLocalEngine(std::make_shared<AppleSpeechEngine>(
            recognizer, [] { return QLocale(QLocale::English, QLocale::UnitedStates); }));
        realtime = std::make_unique<RealtimeTranscriptionEngine>(
            tokens, realtimeProxied, defaults.get(), std::move(realtimeRoot), std::move(backendRoot), &clock);
        engines = std::make_unique<SpeechEngines>(manager.get(), realtime.get());
        speech = std::make_unique<CountingSpeech>(engines.get());
    }

    /// Refuses the realtime service's connections.
    void refuseStreams() { realtimeEndpoint->refuseWith(FakeAnswer::status(500, "unavailable")); }

    /// Opens a realtime session ahead of a dictation, as a pre-warm does.
    bool openPreWarmedSession() {
        QCoro::Task<> warming = realtime->preWarm(microphone->format);
        return driveUntil([this] { return realtime->isConnectedAndReady(); }, std::chrono::seconds(5));
    }

    /// The file engines asked, in order: "cloud" per upload, then "local" per recognition.
    QStringList engineAttempts() const {
        QStringList attempts;
        for (qsizetype i = 0; i < uploads(); ++i)
            attempts << QStringLiteral("cloud");
        for (int i = 0; i < recognizer->recognitions; ++i)
            attempts << QStringLiteral("local");
        return attempts;
    }

    qsizetype uploads() const {
        return cloud.requestsTo("POST", QStringLiteral("/v1/audio/transcriptions")).size();
    }

    OpenAIChatClient::Options chatOptions() { return fakeCloudChatOptions(cloud, &clock, audit.get()); }

    /// Builds the controller; tests set defaults and scripts first.
    AppState& makeState() {
        AppState::Services s = dictationServices(*this, &clock, FakeAudioInput::factory(microphone));
        s.frontIsTerminal = [this] { return frontIsTerminal; };
        s.hotkeyManager = hotkeyManager;
        s.permissionsManager = permissionsManager;
        s.applyActivationPolicy = applyActivationPolicy;
        s.authService = authService;
        state = std::make_unique<AppState>(s);
        state->setModelContainer(container.get());
        return *state;
    }

    // ---- the cloud's clean-up and command answers ----

    /// The clean-up reply to a transcript, and the command reply.
    std::function<QString(const QString& dictation)> cleanupReply = [](const QString& text) {
        QString cleaned = text;
        if (!cleaned.isEmpty())
            cleaned[0] = cleaned[0].toUpper();
        return cleaned + QStringLiteral(".");
    };
    QString commandReply = QStringLiteral("Rewritten selection");
    int chatStatus = 200;
    std::chrono::milliseconds chatDelay{0};

    FakeAnswer chatAnswer(const RecordedRequest& request) {
        const QJsonArray messages =
            QJsonDocument::fromJson(request.body).object()[QStringLiteral("messages")].toArray();
        const QString user = messages.at(1).toObject()[QStringLiteral("content")].toString();
        QString reply = commandReply;
        if (user.startsWith(QStringLiteral("<dictation>\n"))) {
            QString dictation = user.mid(12);
            dictation.chop(13);
            reply = cleanupReply(dictation);
        }
        if (chatStatus != 200)
            return FakeAnswer::status(chatStatus, "model overloaded").after(chatDelay);
        return chatCompletion(reply).after(chatDelay);
    }

    qsizetype chatRequests() const { return chatCompletionRequests(cloud); }

    // ---- driving ----

    /// Lets the event loop, the network and the virtual clock run (10 ms steps) until `done`
    /// holds or `limit` of virtual time has passed.
    bool driveUntil(const std::function<bool()>& done,
                    std::chrono::milliseconds limit = std::chrono::seconds(30)) {
        return driveClockUntil(clock, done, limit);
    }
    void drive(std::chrono::milliseconds span) {
        driveUntil([] { return false; }, span);
    }

    void press(HotkeyAction action = HotkeyAction::pushToTalk) {
        state->handleHotkeyAction(action, HotkeyEventType::down);
    }
    void release(HotkeyAction action = HotkeyAction::pushToTalk) {
        state->handleHotkeyAction(action, HotkeyEventType::up);
    }
    /// Some speech on the fake microphone (a 440 Hz tone).
    void speak(int buffers = 20, float amplitude = 0.2f) {
        std::vector<float> samples(static_cast<size_t>(buffers) * 1024);
        for (size_t i = 0; i < samples.size(); ++i)
            samples[i] =
                amplitude * static_cast<float>(std::sin(2 * M_PI * 440 * static_cast<double>(i) / 48000));
        if (microphone->running)
            microphone->running->play(samples);
    }
    bool isIdle() const { return state->recordingState() == RecordingState::idle; }
    bool isRecording() const { return state->recordingState() == RecordingState::recording; }

    /// A whole push-to-talk dictation: press, speech, release, until the state is idle again.
    bool dictate() {
        press();
        if (!driveUntil([this] { return isRecording(); }))
            return false;
        speak();
        release();
        return driveUntil([this] { return isIdle(); });
    }

    qsizetype historyCount() const { return container->transcriptions().count(); }
    int linesStartingWith(const QString& prefix) const { return countLinesStartingWith(lines, prefix); }
    QStringList auditLines() {
        audit->flush();
        QFile file(audit->logFilePath());
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }
    int auditCount(const QString& fragment) {
        int n = 0;
        for (const QString& line : auditLines())
            n += line.contains(fragment) ? 1 : 0;
        return n;
    }

    QTemporaryDir m_dir;
    VirtualClock clock;
    FakeCloud cloud{&clock};
    std::optional<QString> apiKey = QStringLiteral("sk-test");
    bool frontIsTerminal = false;
    HotkeyManager* hotkeyManager = nullptr;
    /// The signed-in account the controller sees; none: only the developer key counts.
    AuthService* authService = nullptr;
    PermissionsManager* permissionsManager = nullptr;
    std::function<void(bool)> applyActivationPolicy;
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
    // The speech side and its script.
    QString uploadText = QStringLiteral("uploaded words here");
    int uploadStatus = 200;
    std::chrono::milliseconds uploadDelay{0};
    QString streamedText = QStringLiteral("streamed words here");
    bool finalizeFails = false;
    std::shared_ptr<FakeSpeechRecognizer> recognizer = std::make_shared<FakeSpeechRecognizer>();
    FakeWebSocketEndpoint* realtimeEndpoint = nullptr;
    std::unique_ptr<TranscriptionManager> manager;
    std::unique_ptr<RealtimeTranscriptionEngine> realtime;
    std::unique_ptr<SpeechEngines> engines;
    std::unique_ptr<CountingSpeech> speech;
    std::unique_ptr<ClipboardManager> clipboard;
    std::unique_ptr<ClipboardManager> selectionClipboard;
    std::unique_ptr<TextInserter> inserter;
    std::unique_ptr<FocusedAppDetector> detector;
    std::unique_ptr<SelectedTextReader> selectedText;
    std::unique_ptr<SystemAudioController> media;
    std::unique_ptr<VoiceActivityDetector> vad;
    std::unique_ptr<PostProcessor> postProcessor;
    std::unique_ptr<CommandProcessor> commands;
    std::unique_ptr<AppState> state;

private:
    Diagnostics::Sink m_previousSink;
};

} // namespace quorvel::test
