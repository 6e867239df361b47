/*
 * Maps each recording state to the dot's colour token and gives only the recording state a full
 * halo. Both processing states share the warning colour.
 */
#include "ui/design/StatusDotModel.h"

namespace quorvel {

ColorToken StatusDotModel::colorToken(RecordingState state) {
    switch (state) {
    case RecordingState::idle:
        return ColorToken::qvStatusIdle;
    case RecordingState::recording:
        return ColorToken::qvDanger;
    case RecordingState::processing:
    case RecordingState::processingHandsFree:
        return ColorToken::qvWarning;
    }
    return ColorToken::qvStatusIdle;
}

double StatusDotModel::haloOpacity(RecordingState state) {
    return state == RecordingState::recording ? 1.0 : 0.0;
}

} // namespace quorvel
