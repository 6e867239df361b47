#pragma once

#include "base/Clock.h"
#include "base/Sleep.h"
#include "core/DictationTranscriber.h"
#include "core/RecordingIndicator.h"
#include "platform/desktop/MediaPlayers.h"
#include "platform/x11/FrontWindowReader.h"
#include "platform/x11/KeySynthesizer.h"
#include "platform/x11/SelectionReader.h"
#include "speech/engines/TranscriptionError.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QStringList>

#include <chrono>
#include <optional>

namespace quorvel::test {

/// The window in front, as a test sets it.
class FakeFrontWindow final : public FrontWindowReader {
public:
    std::optional<FrontWindowInfo> window = FrontWindowInfo{
        0x400001, 4242, QStringLiteral("gedit"), QStringLiteral("Gedit"), {}, QStringLiteral("notes")};
    std::optional<FrontWindowInfo> frontWindow() override { return window; }
};

/// Typing the editing chords: a paste records what the clipboard holds at that moment (what the
/// front application would receive); a copy puts `selection` on the clipboard when set.
class FakeKeySynthesizer final : public KeySynthesizer {
public:
    QStringList pasted;
    int undos = 0;
    std::optional<QString> selection;
    bool isAvailable() const override { return true; }
    QString unavailableReason() const override { return {}; }
    Result paste() override {
        pasted << QGuiApplication::clipboard()->text();
        return Result::sent;
    }
    Result undo() override {
        ++undos;
        return Result::sent;
    }
    Result copy() override {
        if (selection)
            QGuiApplication::clipboard()->setText(*selection);
        return Result::sent;
    }
};

/// The PRIMARY selection, owned by the front window's process when `text` is set.
class FakeSelectionReader final : public SelectionReader {
public:
    std::optional<QString> text;
    qint64 ownerPid = 4242;
    std::optional<qint64> ownerProcessId(Selection) override {
        return text ? std::optional<qint64>(ownerPid) : std::nullopt;
    }
    Contents readAll(Selection, std::chrono::milliseconds) override { return {}; }
    std::optional<QString> readText(Selection, std::chrono::milliseconds) override { return text; }
};

/// Media players whose playing state a test sets; pause and play act at once.
class FakeMediaPlayers final : public MediaPlayers {
public:
    QStringList playing;
    QStringList paused;
    QStringList resumed;
    QStringList playingPlayers() const override { return playing; }
    QString playbackStatus(const QString& player) const override {
        return playing.contains(player) ? QStringLiteral("Playing") : QStringLiteral("Paused");
    }
    QCoro::Task<> pause(QStringList players) override {
        paused << players;
        for (const QString& p : players)
            playing.removeAll(p);
        co_return;
    }
    QCoro::Task<> play(QStringList players) override {
        resumed << players;
        playing << players;
        co_return;
    }
};

/// Records what the controller shows; the real panel is tested with the shell.
class RecordingIndicatorSpy final : public RecordingIndicator {
public:
    struct Shown {
        RecordingState state;
        float level;
    };
    QList<Shown> shows;
    QList<float> levels;
    int hides = 0;
    bool shown = false;
    void show(RecordingState state, float level) override {
        shows << Shown{state, level};
        shown = true;
    }
    void updateAudioLevel(float level) override {
        if (shown)
            levels << level;
    }
    void hide() override {
        ++hides;
        shown = false;
    }
    bool isShown() const override { return shown; }
};

/// The speech side with scripted answers, following the engine table of the preferences: cloud
/// and streaming upload, local recognises on the device, hybrid falls back to the device when the
/// upload fails. Each answer can take time on the clock.
class ScriptedTranscriber final : public DictationTranscriber {
public:
    struct Answer {
        QString text;
        std::optional<QString> failure; ///< an API error 500 with this body
        std::chrono::milliseconds delay{0};
    };
    explicit ScriptedTranscriber(Clock* clock)
        : m_clock(clock) {}

    TranscriptionEnginePreference preference = TranscriptionEnginePreference::hybrid;
    bool streamFails = false;
    Answer finalizeAnswer{QStringLiteral("streamed words here")};
    Answer upload{QStringLiteral("uploaded words here")};
    Answer onDevice{QStringLiteral("device words here")};

    bool sessionOpen = false;
    int startStreamingCalls = 0;
    int finalizeCalls = 0;
    int cancelSessionCalls = 0;
    int preWarmCalls = 0;
    QStringList engines; ///< "cloud" / "local" per file transcription attempt

    TranscriptionEnginePreference preferredEngine() const override { return preference; }
    void setPreferredEngine(TranscriptionEnginePreference p) override { preference = p; }

    QCoro::Task<> startStreaming(AudioRecorder*, CancelToken) override {
        ++startStreamingCalls;
        if (streamFails)
            throw TranscriptionError::networkError(QStringLiteral("refused"));
        sessionOpen = true;
        co_return;
    }
    bool isRealtimeSessionReady() const override { return sessionOpen; }
    QCoro::Task<QString> finalizeStreamingTranscription(CancelToken cancel) override {
        ++finalizeCalls;
        if (!sessionOpen)
            throw TranscriptionError::engineUnavailable();
        const QString text = co_await answer(finalizeAnswer, cancel);
        co_return text;
    }
    void cancelRealtimeSession() override {
        ++cancelSessionCalls;
        sessionOpen = false;
    }
    QCoro::Task<QString> transcribe(QString, std::optional<QString>, CancelToken cancel) override {
        if (preference == TranscriptionEnginePreference::local) {
            engines << QStringLiteral("local");
            const QString text = co_await answer(onDevice, cancel);
            co_return text;
        }
        engines << QStringLiteral("cloud");
        if (preference != TranscriptionEnginePreference::hybrid || !upload.failure) {
            const QString text = co_await answer(upload, cancel);
            co_return text;
        }
        engines << QStringLiteral("local");
        const QString text = co_await answer(onDevice, cancel);
        co_return text;
    }
    QCoro::Task<> preWarmIfNeeded(AudioFormat, CancelToken) override {
        ++preWarmCalls;
        co_return;
    }

private:
    QCoro::Task<QString> answer(Answer a, CancelToken cancel) {
        if (a.delay.count() > 0)
            co_await sleepFor(m_clock, a.delay, cancel);
        if (a.failure)
            throw TranscriptionError::apiError(500, *a.failure);
        co_return a.text;
    }
    Clock* m_clock;
};

} // namespace quorvel::test

QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}
QT_END_NAMESPACE
