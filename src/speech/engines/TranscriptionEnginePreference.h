#pragma once

#include <QString>

#include <array>
#include <optional>

namespace quorvel {

/// The user's choice of speech engine, stored by its raw text under "transcriptionEngine".
/// - cloud: record, then upload the file.
/// - local: record, then transcribe the file on the device.
/// - hybrid: stream while speaking; without a transcript upload the file, and when the upload
///   fails transcribe it on the device.
/// - streaming: stream while speaking; without a transcript upload the file.
enum class TranscriptionEnginePreference { cloud, local, hybrid, streaming };

/// All preferences, in declaration order.
inline constexpr std::array<TranscriptionEnginePreference, 4> allTranscriptionEnginePreferences{
    TranscriptionEnginePreference::cloud, TranscriptionEnginePreference::local,
    TranscriptionEnginePreference::hybrid, TranscriptionEnginePreference::streaming};

/// The preference streams the audio while the user speaks (hybrid and streaming).
constexpr bool streams(TranscriptionEnginePreference preference) {
    return preference == TranscriptionEnginePreference::streaming ||
           preference == TranscriptionEnginePreference::hybrid;
}

/// The raw text: the case name ("cloud", "local", "hybrid", "streaming").
QString toRawValue(TranscriptionEnginePreference preference);

/// The preference whose raw text is exactly `raw` (case-sensitive, no trimming); nothing otherwise.
std::optional<TranscriptionEnginePreference> transcriptionEnginePreferenceFromRawValue(const QString& raw);

} // namespace quorvel
