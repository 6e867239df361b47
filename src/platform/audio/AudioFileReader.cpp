#include "platform/audio/AudioFileReader.h"

#include "platform/audio/FFmpegSupport.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libswresample/swresample.h>
}

#include <memory>
#include <vector>

namespace quorvel {

namespace {

struct DecodeState {
    AVFormatContext* format = nullptr;
    AVCodecContext* codec = nullptr;
    SwrContext* resampler = nullptr;
    AVPacket* packet = nullptr;
    AVFrame* frame = nullptr;

    ~DecodeState() {
        av_frame_free(&frame);
        av_packet_free(&packet);
        swr_free(&resampler);
        avcodec_free_context(&codec);
        avformat_close_input(&format);
    }
};

} // namespace

std::optional<DecodedAudio> AudioFileReader::read(const QString& path, QString* error) {
    return decode(path, 0, false, error);
}

std::optional<DecodedAudio> AudioFileReader::readMono(const QString& path, int sampleRate, QString* error) {
    return decode(path, sampleRate, true, error);
}

std::optional<DecodedAudio> AudioFileReader::decode(const QString& path, int sampleRate, bool mono,
                                                    QString* error) {
    ffmpeg::quietLogs();
    const auto fail = [&](const QString& step, int code) -> std::optional<DecodedAudio> {
        if (error)
            *error = QStringLiteral("Cannot decode %1: %2 (%3)").arg(path, step, ffmpeg::errorText(code));
        return std::nullopt;
    };
    DecodeState state;
    int result = avformat_open_input(&state.format, path.toLocal8Bit().constData(), nullptr, nullptr);
    if (result < 0)
        return fail(QStringLiteral("cannot open"), result);
    result = avformat_find_stream_info(state.format, nullptr);
    if (result < 0)
        return fail(QStringLiteral("no stream information"), result);
    const AVCodec* codec = nullptr;
    const int streamIndex = av_find_best_stream(state.format, AVMEDIA_TYPE_AUDIO, -1, -1, &codec, 0);
    if (streamIndex < 0 || !codec)
        return fail(QStringLiteral("no audio stream"), streamIndex);
    state.codec = avcodec_alloc_context3(codec);
    if (!state.codec)
        return fail(QStringLiteral("no decoder context"), AVERROR(ENOMEM));
    result = avcodec_parameters_to_context(state.codec, state.format->streams[streamIndex]->codecpar);
    if (result >= 0)
        result = avcodec_open2(state.codec, codec, nullptr);
    if (result < 0)
        return fail(QStringLiteral("cannot open the decoder"), result);

    DecodedAudio audio;
    audio.format.sampleRate = sampleRate > 0 ? sampleRate : state.codec->sample_rate;
    audio.format.channelCount = mono ? 1 : state.codec->ch_layout.nb_channels;
    AVChannelLayout outputLayout;
    av_channel_layout_default(&outputLayout, audio.format.channelCount);
    result = swr_alloc_set_opts2(&state.resampler, &outputLayout, AV_SAMPLE_FMT_FLT, audio.format.sampleRate,
                                 &state.codec->ch_layout, state.codec->sample_fmt, state.codec->sample_rate,
                                 0, nullptr);
    av_channel_layout_uninit(&outputLayout);
    const int inputChannels = state.codec->ch_layout.nb_channels;
    if (result >= 0 && mono && inputChannels > 1) {
        // The plain average of the channels, as the live 24 kHz stream mixes them.
        std::vector<double> matrix(std::size_t(inputChannels), 1.0 / inputChannels);
        result = swr_set_matrix(state.resampler, matrix.data(), inputChannels);
    }
    if (result < 0 || (result = swr_init(state.resampler)) < 0)
        return fail(QStringLiteral("no sample converter"), result);
    state.packet = av_packet_alloc();
    state.frame = av_frame_alloc();
    if (!state.packet || !state.frame)
        return fail(QStringLiteral("out of memory"), AVERROR(ENOMEM));

    const auto convert = [&](const AVFrame* frame) -> int {
        const int inputFrames = frame ? frame->nb_samples : 0;
        const int capacity = swr_get_out_samples(state.resampler, inputFrames);
        if (capacity <= 0)
            return capacity;
        const std::size_t start = audio.samples.size();
        audio.samples.resize(start + std::size_t(capacity) * audio.format.channelCount);
        auto* output = reinterpret_cast<std::uint8_t*>(audio.samples.data() + start);
        const int produced = swr_convert(
            state.resampler, &output, capacity,
            frame ? const_cast<const std::uint8_t**>(frame->extended_data) : nullptr, inputFrames);
        audio.samples.resize(start + std::size_t(std::max(produced, 0)) * audio.format.channelCount);
        return produced;
    };
    const auto drain = [&]() -> int {
        while (true) {
            const int received = avcodec_receive_frame(state.codec, state.frame);
            if (received == AVERROR(EAGAIN) || received == AVERROR_EOF)
                return 0;
            if (received < 0)
                return received;
            const int converted = convert(state.frame);
            av_frame_unref(state.frame);
            if (converted < 0)
                return converted;
        }
    };

    while ((result = av_read_frame(state.format, state.packet)) >= 0) {
        if (state.packet->stream_index == streamIndex) {
            result = avcodec_send_packet(state.codec, state.packet);
            if (result >= 0)
                result = drain();
        }
        av_packet_unref(state.packet);
        if (result < 0)
            return fail(QStringLiteral("decoding failed"), result);
    }
    if (result != AVERROR_EOF)
        return fail(QStringLiteral("reading failed"), result);
    result = avcodec_send_packet(state.codec, nullptr);
    if (result >= 0)
        result = drain();
    if (result >= 0)
        result = convert(nullptr);
    if (result < 0)
        return fail(QStringLiteral("decoding failed at the end"), result);

    // The decoder drops the encoder's priming but not the padding of the last frame; the
    // stream's duration (from the container's edit list) says where the audio really ends.
    const AVStream* stream = state.format->streams[streamIndex];
    if (stream->duration > 0 && stream->duration != AV_NOPTS_VALUE) {
        const auto frames = std::size_t(
            av_rescale_q(stream->duration, stream->time_base, AVRational{1, audio.format.sampleRate}));
        if (frames < audio.frameCount())
            audio.samples.resize(frames * std::size_t(audio.format.channelCount));
    }
    return audio;
}

} // namespace quorvel
