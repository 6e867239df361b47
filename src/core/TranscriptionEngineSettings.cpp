/*
 * Keeps the speech side's engine preference in step with the stored settings, and a realtime
 * session opened ahead of time in step with the settings it was opened with. The constructor
 * routes changes of the "language" key and of the sign-in state to `sessionSettingsChanged`, which
 * schedules the pre-warm only while a session is ready and no dictation runs. `applyStored` runs
 * at start. `setLocalOnlyMode` saves or restores the engine through `setPreferredEngine`, which
 * reaches the pre-warm only when the preference does not stream.
 */
#include "core/TranscriptionEngineSettings.h"

#include "account/AuthService.h"
#include "core/DictationServices.h"
#include "core/DictationTranscriber.h"
#include "core/RealtimePreWarm.h"
#include "platform/SettingsKeys.h"
#include "platform/UserDefaults.h"

namespace quorvel {

TranscriptionEngineSettings::TranscriptionEngineSettings(const DictationServices& services,
                                                         RealtimePreWarm& preWarm,
                                                         std::function<bool()> dictationRuns)
    : m_services(services)
    , m_preWarm(preWarm)
    , m_dictationRuns(std::move(dictationRuns)) {
    // `preWarm` is the context object, so Qt drops these connections if it goes first; the
    // destructor drops them too, so no lambda runs after this object is gone.
    m_watches << QObject::connect(services.defaults, &UserDefaults::changed, &preWarm,
                                  [this](const QString& key) {
                                      if (key == SettingsKeys::language)
                                          sessionSettingsChanged();
                                  });
    // Without an auth service, only the language setting is watched.
    if (services.authService)
        m_watches << QObject::connect(services.authService, &AuthService::isAuthenticatedChanged, &preWarm,
                                      [this] { sessionSettingsChanged(); });
}

TranscriptionEngineSettings::~TranscriptionEngineSettings() {
    for (const QMetaObject::Connection& watch : std::as_const(m_watches))
        QObject::disconnect(watch);
}

void TranscriptionEngineSettings::sessionSettingsChanged() {
    // Only a session already open is replaced (the pre-warm compares its settings): the next
    // dictation then streams at once. Without one nothing is opened here; the next dictation
    // connects with the new settings anyway.
    if (!m_dictationRuns() && m_services.transcriptionManager->isRealtimeSessionReady())
        m_preWarm.schedule();
}

void TranscriptionEngineSettings::applyStored() {
    const UserDefaults& defaults = *m_services.defaults;
    DictationTranscriber& speech = *m_services.transcriptionManager;
    if (const std::optional<QString> stored = defaults.stringValue(SettingsKeys::transcriptionEngine)) {
        if (const auto preference = transcriptionEnginePreferenceFromRawValue(*stored))
            speech.setPreferredEngine(*preference);
    }
    // Checked after the stored preference, so local-only mode overrides whatever engine was just
    // set.
    if (defaults.boolValue(SettingsKeys::localOnlyMode))
        speech.setPreferredEngine(TranscriptionEnginePreference::local);
}

void TranscriptionEngineSettings::setLocalOnlyMode(bool enabled) {
    UserDefaults& defaults = *m_services.defaults;
    DictationTranscriber& speech = *m_services.transcriptionManager;
    if (enabled) {
        // Saved before the switch, so the engine in use (say `cloud`) comes back when the mode is
        // turned off.
        defaults.setValue(SettingsKeys::engineBeforeLocalOnly, toRawValue(speech.preferredEngine()));
        setPreferredEngine(TranscriptionEnginePreference::local);
        defaults.setValue(SettingsKeys::transcriptionEngine, QStringLiteral("local"));
        return;
    }
    // With no saved engine, or one that does not parse, turning the mode off falls back to
    // `hybrid`.
    TranscriptionEnginePreference restored = TranscriptionEnginePreference::hybrid;
    if (const std::optional<QString> saved = defaults.stringValue(SettingsKeys::engineBeforeLocalOnly)) {
        if (const auto preference = transcriptionEnginePreferenceFromRawValue(*saved))
            restored = *preference;
    }
    setPreferredEngine(restored);
    defaults.setValue(SettingsKeys::transcriptionEngine, toRawValue(restored));
    // The saved engine is used once; the key is absent until local-only mode is turned on again.
    defaults.remove(SettingsKeys::engineBeforeLocalOnly);
}

void TranscriptionEngineSettings::setPreferredEngine(TranscriptionEnginePreference preference) {
    m_services.transcriptionManager->setPreferredEngine(preference);
    // A streaming preference keeps any session opened ahead of time; only `cloud` or `local` go on
    // to end it.
    if (streams(preference))
        return;
    // A session opened ahead of time would otherwise stay connected (and refreshed) for nothing;
    // a running dictation keeps its session until its own stop.
    m_preWarm.cancel();
    // The session is closed only while no dictation holds it.
    if (!m_dictationRuns())
        m_services.transcriptionManager->cancelRealtimeSession();
}

} // namespace quorvel
