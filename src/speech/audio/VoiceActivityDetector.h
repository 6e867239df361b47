#pragma once

#include "base/Clock.h"

#include <QObject>

#include <functional>
#include <optional>

namespace quorvel {

/// Decides from a stream of audio levels when the user has finished an utterance (hands-free
/// mode): a level strictly above `speechThreshold` is speech, one strictly below
/// `silenceThreshold` after speech is silence, and silence lasting `endOfUtteranceDelay` seconds
/// since the last speech level ends the utterance and calls `onEndOfUtterance`. Levels between the
/// thresholds change nothing, but their time counts towards the delay.
///
///     detector.setOnEndOfUtterance([this] { takeUtterance(); });
///     detector.start();
///     detector.processAudioLevel(recorder.audioLevel());   // every 50 ms
///
/// Time is the monotonic time of the injected clock. Main thread only; the callback runs inside
/// `processAudioLevel`, after the state was reset.
class VoiceActivityDetector final : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool isSpeaking READ isSpeaking NOTIFY isSpeakingChanged)
    Q_PROPERTY(double silenceDuration READ silenceDuration NOTIFY silenceDurationChanged)
    Q_PROPERTY(
        float speechThreshold READ speechThreshold WRITE setSpeechThreshold NOTIFY speechThresholdChanged)
    Q_PROPERTY(
        float silenceThreshold READ silenceThreshold WRITE setSilenceThreshold NOTIFY silenceThresholdChanged)
    Q_PROPERTY(double endOfUtteranceDelay READ endOfUtteranceDelay WRITE setEndOfUtteranceDelay NOTIFY
                   endOfUtteranceDelayChanged)
    Q_PROPERTY(bool isActive READ isActive NOTIFY isActiveChanged)
public:
    static constexpr float defaultSpeechThreshold = 0.015f;
    static constexpr float defaultSilenceThreshold = 0.008f;
    static constexpr double defaultEndOfUtteranceDelay = 1.5;

    explicit VoiceActivityDetector(Clock* clock = &Clock::system(), QObject* parent = nullptr);

    bool isSpeaking() const { return m_isSpeaking; }
    /// Seconds from the last speech level to the last silence level.
    double silenceDuration() const { return m_silenceDuration; }
    float speechThreshold() const { return m_speechThreshold; }
    void setSpeechThreshold(float threshold);
    float silenceThreshold() const { return m_silenceThreshold; }
    void setSilenceThreshold(float threshold);
    /// Seconds.
    double endOfUtteranceDelay() const { return m_endOfUtteranceDelay; }
    void setEndOfUtteranceDelay(double seconds);
    bool isActive() const { return m_isActive; }
    /// Monotonic time of the last speech level; nothing before speech or after a reset.
    std::optional<Clock::TimePoint> lastSpeechTime() const { return m_lastSpeechTime; }

    const std::function<void()>& onEndOfUtterance() const { return m_onEndOfUtterance; }
    /// Replaces the callback (always notifies).
    void setOnEndOfUtterance(std::function<void()> callback);

    /// Activates the detector and forgets any speech seen.
    void start();
    /// Deactivates the detector and forgets any speech seen.
    void stop();
    /// While active: forgets any speech seen. While inactive: nothing.
    void reset();
    /// Evaluates one linear RMS level (full scale 1.0); nothing while inactive.
    void processAudioLevel(float level);

Q_SIGNALS:
    void isSpeakingChanged(bool isSpeaking);
    void silenceDurationChanged(double seconds);
    void speechThresholdChanged(float threshold);
    void silenceThresholdChanged(float threshold);
    void endOfUtteranceDelayChanged(double seconds);
    void isActiveChanged(bool isActive);
    void lastSpeechTimeChanged();
    void onEndOfUtteranceChanged();

private:
    void setIsSpeaking(bool speaking);
    void setSilenceDuration(double seconds);
    void setIsActive(bool active);
    void setLastSpeechTime(std::optional<Clock::TimePoint> time);
    void clearSpeech();

    Clock* m_clock;
    bool m_isSpeaking = false;
    double m_silenceDuration = 0;
    float m_speechThreshold = defaultSpeechThreshold;
    float m_silenceThreshold = defaultSilenceThreshold;
    double m_endOfUtteranceDelay = defaultEndOfUtteranceDelay;
    std::function<void()> m_onEndOfUtterance;
    std::optional<Clock::TimePoint> m_lastSpeechTime;
    bool m_isActive = false;
};

} // namespace quorvel
