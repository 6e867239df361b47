/*
 * Wraps one SwrContext that turns interleaved float audio into 16-bit mono at a fixed rate. create
 * builds the object through its private constructor and initialise, and returns nothing when setup
 * fails. convert and flush both go through run, which sizes the output, converts and trims it.
 * flush drains the delay, then reset frees and rebuilds the context for a new stream. m_error
 * holds the last failure and is cleared by each success of initialise or run.
 */
#include "platform/audio/MonoPcmConverter.h"

#include "platform/audio/FFmpegSupport.h"

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/samplefmt.h>
#include <libswresample/swresample.h>
}

namespace quorvel {

std::unique_ptr<MonoPcmConverter> MonoPcmConverter::create(AudioFormat input, int outputRate,
                                                           QString* error) {
    ffmpeg::quietLogs();
    std::unique_ptr<MonoPcmConverter> converter(new MonoPcmConverter(input, outputRate));
    if (!converter->initialise()) {
        if (error)
            *error = converter->errorString();
        return nullptr;
    }
    return converter;
}

MonoPcmConverter::MonoPcmConverter(AudioFormat input, int outputRate)
    : m_input(input)
    , m_outputRate(outputRate) {}

MonoPcmConverter::~MonoPcmConverter() {
    swr_free(&m_context);
}

bool MonoPcmConverter::initialise() {
    // Limits are checked before any FFmpeg call, so an unusable format fails with a readable
    // message.
    if (!m_input.isValid() || m_input.channelCount > 64 || m_outputRate <= 0) {
        m_error =
            QStringLiteral("unsupported format %1 to %2 Hz").arg(m_input.description()).arg(m_outputRate);
        return false;
    }
    AVChannelLayout inputLayout;
    // An unspecified-order layout: channels are mixed by the matrix below, not by their names.
    av_channel_layout_default(&inputLayout, m_input.channelCount);
    AVChannelLayout mono = AV_CHANNEL_LAYOUT_MONO;
    int result = swr_alloc_set_opts2(&m_context, &mono, AV_SAMPLE_FMT_S16, m_outputRate, &inputLayout,
                                     AV_SAMPLE_FMT_FLT, m_input.sampleRate, 0, nullptr);
    av_channel_layout_uninit(&inputLayout);
    if (result >= 0)
        result = ffmpeg::mixToMonoByAverage(m_context, m_input.channelCount);
    if (result >= 0)
        result = swr_init(m_context);
    if (result < 0) {
        m_error = QStringLiteral("libswresample refused %1 to %2 Hz mono: %3")
                      .arg(m_input.description())
                      .arg(m_outputRate)
                      .arg(ffmpeg::errorText(result));
        // The context is freed, so a later run reports no converter instead of using a half-set
        // context.
        swr_free(&m_context);
        return false;
    }
    m_error.clear();
    return true;
}

QByteArray MonoPcmConverter::convert(const float* interleaved, int frames, int maxOutputFrames) {
    // Having nothing to convert is not a failure, so errorString is left as it was.
    if (!interleaved || frames <= 0)
        return {};
    return run(interleaved, frames, maxOutputFrames);
}

QByteArray MonoPcmConverter::flush() {
    QByteArray out = run(nullptr, 0, -1);
    reset();
    return out;
}

void MonoPcmConverter::reset() {
    // If rebuilding fails, m_context stays null and m_error holds the reason, so later calls
    // return empty.
    swr_free(&m_context);
    initialise();
}

QByteArray MonoPcmConverter::run(const float* interleaved, int frames, int maxOutputFrames) {
    if (!m_context) {
        m_error = QStringLiteral("no converter");
        return {};
    }
    int capacity = swr_get_out_samples(m_context, frames);
    if (capacity < 0) {
        m_error = ffmpeg::errorText(capacity);
        return {};
    }
    if (maxOutputFrames >= 0)
        capacity = std::min(capacity, maxOutputFrames);
    QByteArray out(qsizetype(capacity) * 2, Qt::Uninitialized);
    auto* output = reinterpret_cast<std::uint8_t*>(out.data());
    const auto* input = reinterpret_cast<const std::uint8_t*>(interleaved);
    const int produced = swr_convert(m_context, &output, capacity, interleaved ? &input : nullptr, frames);
    if (produced < 0) {
        m_error = ffmpeg::errorText(produced);
        return {};
    }
    m_error.clear();
    // Each mono 16-bit frame is 2 bytes. The buffer was sized for capacity, so it is cut to what
    // was produced.
    out.truncate(qsizetype(produced) * 2);
    return out;
}

} // namespace quorvel
