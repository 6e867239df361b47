#include "core/DictationLedger.h"

#include "privacy/SecureDeletion.h"
#include "speech/audio/AudioRecorder.h"

namespace quorvel {

DictationLedger::DictationLedger(AudioRecorder& recorder)
    : m_recorder(recorder) {}

quint64 DictationLedger::begin(std::optional<FocusedAppInfo> target, Clock::TimePoint now, bool handsFree) {
    m_begunGeneration = ++m_generation;
    m_current = DictationRecord{m_generation, std::move(target), std::nullopt, now};
    m_starting = true;
    m_startingHandsFree = handsFree;
    m_releasePending = false;
    m_streamStartEnded = false;
    m_streamStartCancel.reset();
    return m_generation;
}

void DictationLedger::cancel() {
    ++m_generation;
    m_starting = false;
    m_releasePending = false;
    m_streamStartEnded = false;
    m_streamStartCancel.reset();
}

void DictationLedger::setSelection(std::optional<QString> selection) {
    m_current.selection = std::move(selection);
}

DictationRecord DictationLedger::snapshot() const {
    DictationRecord record = m_current;
    record.generation = m_generation;
    return record;
}

DictationRecord DictationLedger::released(Clock::TimePoint releasedAt) const {
    DictationRecord record = snapshot();
    record.recordedSeconds = std::chrono::duration<double>(releasedAt - record.startedAt).count();
    return record;
}

bool DictationLedger::endStart() {
    m_starting = false;
    m_streamStartEnded = false;
    m_streamStartCancel.reset();
    return std::exchange(m_releasePending, false);
}

bool DictationLedger::deferRelease() {
    if (!m_starting)
        return false;
    m_releasePending = true;
    endStreamStart();
    return true;
}

void DictationLedger::adoptStartForHandsFree() {
    if (!m_starting)
        return;
    m_startingHandsFree = true;
    m_releasePending = false;
    m_streamStartEnded = false;
}

bool DictationLedger::abandonStart() {
    if (!m_starting)
        return false;
    // Over before the signal: the start, woken by it, finds itself given up.
    m_starting = false;
    m_releasePending = false;
    endStreamStart();
    m_streamStartCancel.reset();
    return true;
}

void DictationLedger::endStreamStart() {
    m_streamStartEnded = true;
    if (!m_streamStartCancel)
        return;
    // Signalled through a copy of the source: a waiter woken by the signal may end the start
    // within it, which drops the ledger's own source while it still signals.
    CancelSource signalling = *m_streamStartCancel;
    signalling.cancel();
}

CancelToken DictationLedger::streamStartToken() {
    m_streamStartCancel.emplace();
    if (m_streamStartEnded)
        m_streamStartCancel->cancel();
    return m_streamStartCancel->token();
}

void DictationLedger::takeRecorder(Clock::TimePoint now) {
    m_recordingGeneration = m_generation;
    m_current.startedAt = now;
}

void DictationLedger::discardRecordingOf(const std::optional<QString>& file, quint64 generation) {
    // Only the recorder's own discard wipes the kept samples, but it also gives up a start under
    // way; and while a newer press waits for the microphone the recorder still names this file.
    const bool holdsIdleRecorder =
        ownsRecording(generation) && !m_recorder.isRecording() && !m_recorder.isStarting();
    if (holdsIdleRecorder && (!file || m_recorder.recordingURL() == *file)) {
        m_recorder.discardRecording();
        return;
    }
    if (file)
        secureDeleteQuietly(*file);
}

void DictationLedger::notePress(HotkeyAction action, std::optional<quint64> started) {
    if (started)
        m_startedByPress[action] = *started;
    else
        m_startedByPress.erase(action);
}

std::optional<quint64> DictationLedger::takePress(HotkeyAction action) {
    const auto started = m_startedByPress.find(action);
    if (started == m_startedByPress.end())
        return std::nullopt;
    const quint64 generation = started->second;
    m_startedByPress.erase(started);
    return generation;
}

} // namespace quorvel
