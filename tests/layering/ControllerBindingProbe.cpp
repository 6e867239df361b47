// Compiles the controller's public header with what a view-model library gets from quorvel_core.
#include "core/AppState.h"

namespace quorvel::test {

bool layeringProbeIsIdle(const AppState& state) {
    return state.recordingState() == RecordingState::idle;
}

} // namespace quorvel::test
