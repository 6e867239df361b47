/*
 * Small FFmpeg helpers shared by the decoder and the converter: one-time log silencing, error
 * text, and an equal-weight mono down-mix matrix.
 */
#include "platform/audio/FFmpegSupport.h"

extern "C" {
#include <libavutil/error.h>
#include <libavutil/log.h>
#include <libswresample/swresample.h>
}

#include <mutex>
#include <vector>

namespace quorvel::ffmpeg {

void quietLogs() {
    static std::once_flag once;
    std::call_once(once, [] { av_log_set_level(AV_LOG_QUIET); });
}

QString errorText(int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return QString::fromUtf8(text);
}

int mixToMonoByAverage(SwrContext* resampler, int inputChannels) {
    if (inputChannels <= 0)
        return AVERROR(EINVAL);
    // One row of weights, each 1/n, with a stride of n. Two channels give 0.5 and 0.5; three give
    // a third each.
    const std::vector<double> matrix(std::size_t(inputChannels), 1.0 / inputChannels);
    return swr_set_matrix(resampler, matrix.data(), inputChannels);
}

} // namespace quorvel::ffmpeg
