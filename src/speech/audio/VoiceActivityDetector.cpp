/*
 * Tracks speech and silence from successive audio levels against two thresholds and the injected
 * clock. It fires the end-of-utterance callback once silence has lasted long enough after speech.
 * Each value setter emits its signal only on a real change, while the callback setter always
 * emits. start, stop and reset all go through clearSpeech, so each activation begins with no
 * speech seen.
 */
#include "speech/audio/VoiceActivityDetector.h"

namespace quorvel {

VoiceActivityDetector::VoiceActivityDetector(Clock* clock, QObject* parent)
    : QObject(parent)
    , m_clock(clock) {}

void VoiceActivityDetector::setSpeechThreshold(float threshold) {
    if (m_speechThreshold == threshold)
        return;
    m_speechThreshold = threshold;
    Q_EMIT speechThresholdChanged(threshold);
}

void VoiceActivityDetector::setSilenceThreshold(float threshold) {
    if (m_silenceThreshold == threshold)
        return;
    m_silenceThreshold = threshold;
    Q_EMIT silenceThresholdChanged(threshold);
}

void VoiceActivityDetector::setEndOfUtteranceDelay(double seconds) {
    if (m_endOfUtteranceDelay == seconds)
        return;
    m_endOfUtteranceDelay = seconds;
    Q_EMIT endOfUtteranceDelayChanged(seconds);
}

void VoiceActivityDetector::setOnEndOfUtterance(std::function<void()> callback) {
    m_onEndOfUtterance = std::move(callback);
    Q_EMIT onEndOfUtteranceChanged();
}

void VoiceActivityDetector::start() {
    setIsActive(true);
    clearSpeech();
}

void VoiceActivityDetector::stop() {
    setIsActive(false);
    clearSpeech();
}

void VoiceActivityDetector::reset() {
    if (m_isActive)
        clearSpeech();
}

void VoiceActivityDetector::processAudioLevel(float level) {
    if (!m_isActive)
        return;
    const Clock::TimePoint now = m_clock->now();
    // Speech takes precedence: a loud level restarts the silence count even mid-utterance, so
    // short pauses never add up.
    if (level > m_speechThreshold) {
        setIsSpeaking(true);
        setLastSpeechTime(now);
        setSilenceDuration(0);
        return;
    }
    // Levels between the thresholds fall through untouched, so silenceDuration keeps its last
    // value even though time since lastSpeechTime still grows.
    if (level < m_silenceThreshold && m_isSpeaking) {
        if (!m_lastSpeechTime)
            return;
        // Example: last speech at 10.0 s and this quiet level at 11.6 s give 1.6 s, which reaches
        // the default 1.5 s delay.
        setSilenceDuration(std::chrono::duration<double>(now - *m_lastSpeechTime).count());
        if (m_silenceDuration >= m_endOfUtteranceDelay) {
            // State is cleared before the callback, so a callback that resets the detector or
            // feeds it levels sees no speech from the utterance just ended.
            clearSpeech();
            if (m_onEndOfUtterance) {
                // A copy: the callback may replace itself.
                const auto callback = m_onEndOfUtterance;
                callback();
            }
        }
    }
}

void VoiceActivityDetector::clearSpeech() {
    setIsSpeaking(false);
    setSilenceDuration(0);
    setLastSpeechTime(std::nullopt);
}

void VoiceActivityDetector::setIsSpeaking(bool speaking) {
    if (m_isSpeaking == speaking)
        return;
    m_isSpeaking = speaking;
    Q_EMIT isSpeakingChanged(speaking);
}

void VoiceActivityDetector::setSilenceDuration(double seconds) {
    if (m_silenceDuration == seconds)
        return;
    m_silenceDuration = seconds;
    Q_EMIT silenceDurationChanged(seconds);
}

void VoiceActivityDetector::setIsActive(bool active) {
    if (m_isActive == active)
        return;
    m_isActive = active;
    Q_EMIT isActiveChanged(active);
}

void VoiceActivityDetector::setLastSpeechTime(std::optional<Clock::TimePoint> time) {
    if (m_lastSpeechTime == time)
        return;
    m_lastSpeechTime = time;
    Q_EMIT lastSpeechTimeChanged();
}

} // namespace quorvel
