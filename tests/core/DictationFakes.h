#pragma once

#include "base/Clock.h"
#include "core/DictationTranscriber.h"
#include "core/RecordingIndicator.h"
#include "platform/desktop/MediaPlayers.h"
#include "platform/speech/SpeechRecognizer.h"
#include "platform/speech/SpeechRecognizerError.h"
#include "platform/x11/FrontWindowReader.h"
#include "platform/x11/KeySynthesizer.h"
#include "platform/x11/SelectionReader.h"
#include "platform/x11/UserInputHold.h"
#include "speech/engines/TranscriptionError.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QStringList>

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <optional>
#include <utility>

namespace quorvel::test {

/// The window in front, as a test sets it.
class FakeFrontWindow final : public FrontWindowReader {
public:
    std::optional<FrontWindowInfo> window = FrontWindowInfo{
        0x400001, 4242, QStringLiteral("gedit"), QStringLiteral("Gedit"), {}, QStringLiteral("notes"), {}};
    std::optional<FrontWindowInfo> frontWindow() override { return window; }
};

/// Typing the editing chords: a paste records what the clipboard holds at that moment (what the
/// front application would receive); a copy puts `selection` on the clipboard when set; the
/// selection keys are counted.
class FakeKeySynthesizer final : public KeySynthesizer {
public:
    QStringList pasted;
    int undos = 0;
    QList<int> selectedBackward;
    /// Called with each selection's length in characters, as the target would select them.
    std::function<void(int characters)> onSelectBackward;
    int collapses = 0;
    std::optional<QString> selection;
    bool isAvailable() const override { return true; }
    QString unavailableReason() const override { return {}; }
    /// Called with each paste's text, as the target would receive it.
    std::function<void(const QString& text)> onPaste;
    /// Called with each collapse of the selection.
    std::function<void()> onCollapse;
    /// Called as an insertion asks where the paste reads from, before it reads the clipboard.
    std::function<void()> onPasteSource;
    PasteSource pasteSource() const override {
        m_dragging = false;
        if (onPasteSource)
            onPasteSource();
        return PasteSource::clipboard;
    }
    /// Set: the next paste is not typed and answers this. A `blocked` one is a drag the user
    /// started as the chord went and keeps under way until the next insertion.
    std::optional<Result> refuseNextPaste;
    Hindrance hindrance() override { return m_dragging ? Hindrance::buttonDown : Hindrance::none; }
    Result paste() override {
        if (const std::optional<Result> refused = std::exchange(refuseNextPaste, std::nullopt)) {
            m_dragging = *refused == Result::blocked;
            return *refused;
        }
        pasted << QGuiApplication::clipboard()->text();
        if (onPaste)
            onPaste(pasted.last());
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
    Result selectBackward(int characters) override {
        selectedBackward << characters;
        if (onSelectBackward)
            onSelectBackward(characters);
        return Result::sent;
    }
    Result collapseSelection() override {
        ++collapses;
        if (onCollapse)
            onCollapse();
        return Result::sent;
    }

private:
    mutable bool m_dragging = false;
};

/// The PRIMARY selection, owned by the front window's process when `text` is set. Each assignment
/// of `text` is the application taking the selection anew, at the fake server's next moment; the
/// server's time moves on each time it is asked.
class FakeSelectionReader final : public SelectionReader {
public:
    class Published {
    public:
        explicit Published(quint32* clock)
            : m_clock(clock) {}
        Published& operator=(std::optional<QString> value) {
            const std::lock_guard lock(m_mutex);
            m_value = std::move(value);
            m_takenAt = ++*m_clock;
            return *this;
        }
        Published& operator=(const QString& value) { return *this = std::optional<QString>(value); }
        void reset() { *this = std::nullopt; }
        operator std::optional<QString>() const {
            const std::lock_guard lock(m_mutex);
            return m_value;
        }
        bool has_value() const {
            const std::lock_guard lock(m_mutex);
            return m_value.has_value();
        }
        quint32 takenAt() const {
            const std::lock_guard lock(m_mutex);
            return m_takenAt;
        }

    private:
        // Text reads run on a pool thread while the test publishes on the main one.
        mutable std::mutex m_mutex;
        quint32* m_clock;
        std::optional<QString> m_value;
        quint32 m_takenAt = 0;
    };

    quint32 now = 0;
    Published text{&now};
    qint64 ownerPid = 4242;
    /// False: the owner is busy (with keys sent before the read) and answers no read.
    std::atomic<bool> answers = true;
    std::optional<qint64> ownerProcessId(Selection) override {
        return text.has_value() ? std::optional<qint64>(ownerPid) : std::nullopt;
    }
    Contents readAll(Selection, const ReadBounds&) override { return {}; }
    std::optional<QString> readText(Selection, std::chrono::milliseconds) override {
        return answers ? std::optional<QString>(text) : std::nullopt;
    }
    std::unique_ptr<OwnerWatch> watchOwner(Selection) override { return std::make_unique<Watch>(*this); }

private:
    class Watch final : public OwnerWatch {
    public:
        explicit Watch(FakeSelectionReader& reader)
            : m_reader(reader) {}
        std::optional<quint32> serverTime() override { return ++m_reader.now; }
        bool takenSince(quint32 time) override {
            return m_reader.text.has_value() && m_reader.text.takenAt() >= time;
        }

    private:
        FakeSelectionReader& m_reader;
    };
};

/// The user at the keyboard and the mouse, as the shortcut listener counts their presses, and the
/// hold of their input: what they type while it is held lands (`onLanded`) and counts only at the
/// release, after everything the program typed meanwhile.
class FakeUserInput final : public UserInputHold {
public:
    quint64 count = 0;
    bool held = false;
    bool holdFails = false;
    /// How many holds fail first, while a key is still down.
    int keyDownHolds = 0;
    /// The hold has ended by itself.
    bool runsOut = false;
    int holds = 0;
    QString waiting;
    std::function<void(const QString&)> onLanded;

    /// The user types `text` (a click: an empty text).
    void type(const QString& text) {
        if (held) {
            waiting += text;
            ++m_waitingPresses;
            return;
        }
        ++count;
        if (onLanded)
            onLanded(text);
    }
    bool hold() override {
        ++holds;
        if (keyDownHolds > 0) {
            --keyDownHolds;
            return false;
        }
        held = !holdFails;
        return held;
    }
    bool isHeld() override { return held && !runsOut; }
    std::chrono::milliseconds timeLeft() override {
        return isHeld() ? std::chrono::milliseconds(maximumHoldMs) : std::chrono::milliseconds(0);
    }
    void release() override {
        if (!held)
            return;
        held = false;
        count += m_waitingPresses;
        m_waitingPresses = 0;
        if (onLanded && !waiting.isEmpty())
            onLanded(waiting);
        waiting.clear();
    }

private:
    int m_waitingPresses = 0;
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

/// The recognizer of the on-device engine: answers `text`, or fails with no speech.
class FakeSpeechRecognizer final : public SpeechRecognizer {
public:
    QString text = QStringLiteral("device words here");
    bool fails = false;
    int recognitions = 0;
    bool supportsLocale(const QString&) const override { return true; }
    bool isAvailable() const override { return true; }
    QCoro::Task<QString> recognizeFile(QString, QString, CancelToken) override {
        ++recognitions;
        if (fails)
            throw SpeechRecognizerError(SpeechRecognizerError::Code::noSpeech);
        co_return text;
    }
};

/// The controller's speech side passed through to the real engines, counting the calls.
class CountingSpeech final : public DictationTranscriber {
public:
    explicit CountingSpeech(DictationTranscriber* real)
        : m_real(real) {}
    int startStreamingCalls = 0;
    int finalizeCalls = 0;
    int cancelSessionCalls = 0;
    int preWarmCalls = 0;

    TranscriptionEnginePreference preferredEngine() const override { return m_real->preferredEngine(); }
    void setPreferredEngine(TranscriptionEnginePreference p) override { m_real->setPreferredEngine(p); }
    QCoro::Task<> startStreaming(AudioRecorder* recorder, CancelToken cancel) override {
        ++startStreamingCalls;
        return m_real->startStreaming(recorder, cancel);
    }
    bool isRealtimeSessionReady() const override { return m_real->isRealtimeSessionReady(); }
    QCoro::Task<QString> finalizeStreamingTranscription(CancelToken cancel) override {
        ++finalizeCalls;
        return m_real->finalizeStreamingTranscription(cancel);
    }
    void cancelRealtimeSession() override {
        ++cancelSessionCalls;
        m_real->cancelRealtimeSession();
    }
    QCoro::Task<QString> finalizeSegment(CancelToken cancel) override {
        ++finalizeCalls;
        return m_real->finalizeSegment(cancel);
    }
    void resetForNextUtterance() override { m_real->resetForNextUtterance(); }
    QCoro::Task<QString> transcribe(QString path, std::optional<QString> language,
                                    CancelToken cancel) override {
        return m_real->transcribe(path, language, cancel);
    }
    QCoro::Task<> preWarmIfNeeded(AudioFormat format, CancelToken cancel) override {
        ++preWarmCalls;
        return m_real->preWarmIfNeeded(format, cancel);
    }

private:
    DictationTranscriber* m_real;
};

} // namespace quorvel::test

QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}
QT_END_NAMESPACE
