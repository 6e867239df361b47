#pragma once

#include <QString>

struct SwrContext;

namespace quorvel::ffmpeg {

/// Silences FFmpeg's own logging (once per process): failures are reported through our results
/// and log categories instead of lines on standard error.
void quietLogs();

/// FFmpeg's text for an error code.
QString errorText(int code);

/// Makes `resampler` (allocated with a one-channel output, not yet initialised) mix its
/// `inputChannels` channels by their plain average. libswresample's own down-mix weighs channels
/// by their position (front pairs at -3 dB, centre and surround otherwise), so the level of the
/// mix would depend on the layout. Returns FFmpeg's result (negative on failure).
int mixToMonoByAverage(SwrContext* resampler, int inputChannels);

} // namespace quorvel::ffmpeg
