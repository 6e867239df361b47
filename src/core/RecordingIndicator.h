#pragma once

#include "core/RecordingState.h"

namespace quorvel {

/// The floating indicator the dictation controller shows while it records and processes.
///
///     indicator.show(RecordingState::recording, 0);   // builds and shows it when hidden
///     indicator.updateAudioLevel(level);               // every 33 ms while recording
///     indicator.hide();                                // every end of a dictation
///
/// The indicator never takes the keyboard focus, so text always lands in the dictation's target.
/// Nothing here fails. Main thread only.
class RecordingIndicator {
public:
    virtual ~RecordingIndicator() = default;
    /// Shows `state` with `audioLevel` (an RMS amplitude, unscaled). When already shown, only the
    /// content changes: the window is neither moved nor raised again.
    virtual void show(RecordingState state, float audioLevel) = 0;
    /// Replaces the level while shown, keeping the state; nothing when hidden.
    virtual void updateAudioLevel(float audioLevel) = 0;
    /// Closes and forgets the window; the next `show` builds a new one. Harmless when hidden.
    virtual void hide() = 0;
    virtual bool isShown() const = 0;
};

} // namespace quorvel
