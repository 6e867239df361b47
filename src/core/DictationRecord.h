#pragma once

#include "base/Clock.h"
#include "system/FocusedAppInfo.h"

#include <QString>

#include <optional>

namespace quorvel {

/// What one dictation took at its start and keeps until its text is delivered: a release, a
/// cancel or a newer press never changes what an older dictation still under way delivers, or
/// where, so each ending works from its own record, never from the controller's current fields.
struct DictationRecord {
    /// The dictation's generation (see AppState).
    quint64 generation = 0;
    /// The application in front when the dictation started.
    std::optional<FocusedAppInfo> target;
    /// The selection read at a command-mode start; nothing for an ordinary dictation.
    std::optional<QString> selection;
    /// When the recording started, on the controller's clock.
    Clock::TimePoint startedAt{};
    /// How long the recording ran, from its start to the release (set at the release).
    double recordedSeconds = 0.0;
};

} // namespace quorvel
