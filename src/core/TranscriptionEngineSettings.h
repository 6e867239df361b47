#pragma once

#include "speech/engines/TranscriptionEnginePreference.h"

#include <QList>
#include <QMetaObject>

#include <functional>

namespace quorvel {

class RealtimePreWarm;
struct DictationServices;

/// The transcription engine the dictations use, as the settings hold it: the stored preference
/// applied at start (local while local-only mode is on), local-only mode switched with the engine
/// to restore kept in "engineBeforeLocalOnly", a realtime session opened ahead of time ended
/// once the preference no longer streams, and one opened with an older "language" setting or
/// account replaced by a fresh pre-warm while no dictation runs (one that a dictation uses is
/// replaced by the pre-warm after it).
///
///     TranscriptionEngineSettings engines(services, preWarm, [&] { return dictationRuns(); });
///     engines.applyStored();
///     engines.setLocalOnlyMode(true);   // "transcriptionEngine" becomes "local"
///
/// Main thread only; owned by the controller.
class TranscriptionEngineSettings {
public:
    /// `dictationRuns` says whether a dictation holds the realtime session right now.
    TranscriptionEngineSettings(const DictationServices& services, RealtimePreWarm& preWarm,
                                std::function<bool()> dictationRuns);
    ~TranscriptionEngineSettings();
    TranscriptionEngineSettings(const TranscriptionEngineSettings&) = delete;
    TranscriptionEngineSettings& operator=(const TranscriptionEngineSettings&) = delete;

    /// Gives the speech side the stored preference, or `local` in local-only mode.
    void applyStored();
    /// Keeps the engine to restore and forces `local`, or restores it; stores the preference.
    void setLocalOnlyMode(bool enabled);
    /// Sets the preference on the speech side ("transcriptionEngine" is the caller's business).
    /// Switching to `cloud` or `local` while no dictation runs ends a pre-warmed realtime session.
    void setPreferredEngine(TranscriptionEnginePreference preference);

private:
    /// The settings a realtime session is opened with changed.
    void sessionSettingsChanged();

    const DictationServices& m_services;
    RealtimePreWarm& m_preWarm;
    std::function<bool()> m_dictationRuns;
    QList<QMetaObject::Connection> m_watches;
};

} // namespace quorvel
