#pragma once

#include <QString>

namespace quorvel::ffmpeg {

/// Silences FFmpeg's own logging (once per process): failures are reported through our results
/// and log categories instead of lines on standard error.
void quietLogs();

/// FFmpeg's text for an error code.
QString errorText(int code);

} // namespace quorvel::ffmpeg
