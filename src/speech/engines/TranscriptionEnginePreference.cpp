/*
 * Converts each engine preference to the raw text it is stored under, and back. The reverse lookup
 * tries every preference in turn and compares its raw text, so the two directions always agree.
 */
#include "speech/engines/TranscriptionEnginePreference.h"

namespace quorvel {

QString toRawValue(TranscriptionEnginePreference preference) {
    switch (preference) {
    case TranscriptionEnginePreference::cloud:
        return QStringLiteral("cloud");
    case TranscriptionEnginePreference::local:
        return QStringLiteral("local");
    case TranscriptionEnginePreference::hybrid:
        return QStringLiteral("hybrid");
    case TranscriptionEnginePreference::streaming:
        return QStringLiteral("streaming");
    }
    return QString();
}

std::optional<TranscriptionEnginePreference> transcriptionEnginePreferenceFromRawValue(const QString& raw) {
    for (const TranscriptionEnginePreference preference : allTranscriptionEnginePreferences) {
        if (toRawValue(preference) == raw)
            return preference;
    }
    // Unknown or differently cased text, such as "Cloud", matches no preference.
    return std::nullopt;
}

} // namespace quorvel
