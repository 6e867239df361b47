#pragma once

#include "core/DictationFixture.h"
#include "core/SpeechEngines.h"
#include "speech/engines/AppleSpeechEngine.h"
#include "speech/engines/RealtimeTranscriptionEngine.h"
#include "speech/engines/TranscriptionManager.h"
#include "speech/engines/WhisperCloudEngine.h"

#include <deque>

namespace quorvel::test {

/// The dictation fixture with the application's real speech side: the realtime engine streaming
/// to FakeCloud's "/v1/realtime" socket, uploads to FakeCloud, and the on-device recognizer.
/// FakeCloud answers each commit with the next of `commitAnswers`: a transcript, or a service
/// error event when the entry is empty (an empty transcript is `QString("")`, not nothing).
/// The microphone is fed in step with the virtual clock by `talk`.
class LongDictationFixture : public DictationFixture {
public:
    static inline const QString kCommitType = QStringLiteral("input_audio_buffer.commit");

    void SetUp() override {
        DictationFixture::SetUp();
        realtime.onFrame([this](FakeWebSocketConnection& connection, const WebSocketFrame& frame) {
            if (frame.type() != kCommitType)
                return;
            std::optional<QString> answer = QString();
            if (!commitAnswers.empty()) {
                answer = commitAnswers.front();
                commitAnswers.pop_front();
            }
            QPointer<FakeWebSocketConnection> target(&connection);
            clock.callAfter(commitDelay, [target, answer] {
                if (!target)
                    return;
                if (answer)
                    target->sendText(QJsonObject{{"type", "conversation.item.input_audio_transcription.completed"},
                                                 {"transcript", *answer}});
                else
                    target->sendText(QJsonObject{
                        {"type", "error"},
                        {"error", QJsonObject{{"type", "server_error"}, {"message", "segment lost"}}}});
            });
        });
        cloud.route("POST", QStringLiteral("/v1/audio/transcriptions")).handle([this](const RecordedRequest&) {
            QString text;
            if (!uploadAnswers.empty()) {
                text = uploadAnswers.front();
                uploadAnswers.pop_front();
            }
            return FakeAnswer::text(200, text.toUtf8());
        });

        const RealtimeTranscriptionEngine::TokenProvider token =
            []() -> QCoro::Task<std::optional<QString>> { co_return QStringLiteral("sk-test"); };
        realtimeEngine = std::make_unique<RealtimeTranscriptionEngine>(
            token, false, defaults.get(), cloud.url(QStringLiteral("/")), cloud.url(QStringLiteral("/backend/")),
            &clock);
        WhisperCloudEngine::Options upload;
        upload.openAIBaseURL = cloud.url(QStringLiteral("/"));
        upload.clock = &clock;
        upload.audit = audit.get();
        manager = std::make_unique<TranscriptionManager>(std::make_shared<WhisperCloudEngine>(token, false, upload));
        manager->setLocalEngine(
            std::make_shared<AppleSpeechEngine>(nullptr, [] { return QLocale(QStringLiteral("en_US")); }));
        engines = std::make_unique<SpeechEngines>(manager.get(), realtimeEngine.get());
    }

    void TearDown() override {
        DictationFixture::TearDown();
        engines.reset();
        realtimeEngine.reset();
    }

    /// The controller over the real speech side.
    AppState& makeLiveState(TranscriptionEnginePreference preference = TranscriptionEnginePreference::hybrid) {
        defaults->setValue(SettingsKeys::transcriptionEngine, toRawValue(preference));
        AppState& s = makeState();
        state.reset();
        AppState::Services services = s.services();
        services.transcriptionManager = engines.get();
        state = std::make_unique<AppState>(services);
        state->setModelContainer(container.get());
        return *state;
    }

    /// One stretch of the microphone: a 440 Hz tone at `amplitude` (0: silence) for `length`.
    struct Stretch {
        std::chrono::milliseconds length;
        float amplitude;
    };
    static Stretch speech(std::chrono::milliseconds length) { return {length, 0.2f}; }
    static Stretch silence(std::chrono::milliseconds length) { return {length, 0.0f}; }

    /// Plays the stretches in real-time pace on the virtual clock (10 ms steps), letting the
    /// network and the event loop run at every step.
    void talk(const QList<Stretch>& stretches) {
        for (const Stretch& s : stretches) {
            for (auto passed = std::chrono::milliseconds(0); passed < s.length;
                 passed += std::chrono::milliseconds(10)) {
                std::vector<float> samples(480);
                for (size_t i = 0; i < samples.size(); ++i, ++m_phase)
                    samples[i] = s.amplitude * float(std::sin(2 * M_PI * 440 * double(m_phase) / 48000));
                if (microphone->running)
                    microphone->running->play(samples);
                QTest::qWait(1);
                VirtualClock::settle();
                clock.advance(std::chrono::milliseconds(10));
            }
        }
    }

    qsizetype commits() const {
        qsizetype n = 0;
        for (qsizetype i = 0; i < realtime.connectionCount(); ++i)
            n += realtime.connection(i).framesOfType(kCommitType).size();
        return n;
    }

    QStringList historyTexts() const {
        QStringList texts;
        for (const Transcription& t : container->transcriptions().fetchAll())
            texts << t.rawText + QStringLiteral(" => ") + t.processedText;
        texts.sort();
        return texts;
    }

    bool settledIdle() const {
        return isIdle() && !indicator.shown && !state->isHandsFreeMode() && !state->hasLongFormTimer() &&
               !state->pttLongFormActive() && !recorder->isRecording();
    }

    FakeWebSocketEndpoint& realtime = cloud.webSocket(QStringLiteral("/v1/realtime"));
    std::deque<std::optional<QString>> commitAnswers;
    std::chrono::milliseconds commitDelay{0};
    std::deque<QString> uploadAnswers;
    std::unique_ptr<RealtimeTranscriptionEngine> realtimeEngine;
    std::unique_ptr<TranscriptionManager> manager;
    std::unique_ptr<SpeechEngines> engines;

private:
    qint64 m_phase = 0;
};

} // namespace quorvel::test
