#pragma once

namespace quorvel {

/// Where the dictation controller is in a dictation.
/// - idle: nothing is running.
/// - recording: the microphone is being recorded.
/// - processing: the recording has ended and its text is being produced and inserted.
/// - processingHandsFree: never held by the controller; only shown by the indicator while the
///   final clean-up of a hands-free session or a long hold runs after its pieces were inserted.
enum class RecordingState { idle, recording, processing, processingHandsFree };

} // namespace quorvel
