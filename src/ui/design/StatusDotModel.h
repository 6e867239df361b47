#pragma once

#include "core/RecordingState.h"
#include "ui/design/DesignTokens.h"

namespace quorvel {

/// What the status dot shows for a recording state: its colour, and whether the halo around it
/// is visible (it then fades in and out for as long as the state lasts). Plain functions.
struct StatusDotModel {
    /// Idle: qvStatusIdle; recording: qvDanger; processing and processingHandsFree: qvWarning.
    static ColorToken colorToken(RecordingState state);
    /// The halo's target opacity: 1 while recording, 0 in the other states.
    static double haloOpacity(RecordingState state);

    static constexpr int dotDiameter = 8;
    static constexpr int haloDiameter = 16;
    /// The halo's own fill opacity (over the token colour).
    static constexpr double haloFillOpacity = 0.3;
    /// One fade of the halo (ease in-out); it then reverses and repeats.
    static constexpr int haloFadeMs = 800;
};

} // namespace quorvel
