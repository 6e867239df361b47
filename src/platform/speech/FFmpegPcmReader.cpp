/*
 * Decodes a file's best audio stream with FFmpeg and streams it as 16 kHz mono 16-bit samples.
 * read opens the container, finds the stream and its decoder, and sets up a resampler from the
 * decoder's own format; DecodeState owns all of these, so any early return frees them. The main
 * loop reads packets, sends those of the chosen stream to the decoder and drains every frame
 * through convert into the sink; at end of file it flushes the decoder and then the resampler.
 */
#include "platform/speech/FFmpegPcmReader.h"

#include "platform/audio/FFmpegSupport.h"

#include <QFile>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libswresample/swresample.h>
}

#include <vector>

namespace quorvel {

namespace {

// The destructor runs on every return from read, releasing whatever the finished or failed steps
// allocated so far.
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

FFmpegPcmReader::Outcome FFmpegPcmReader::read(const QString& path, const std::function<bool()>& shouldStop,
                                               const std::function<void(std::span<const std::int16_t>)>& sink,
                                               QString* error) {
    ffmpeg::quietLogs();
    // Every failure path returns through this, writing "step (FFmpeg error text)" when the caller
    // asked for it.
    const auto fail = [&](const QString& step, int code) {
        if (error)
            *error = QStringLiteral("%1 (%2)").arg(step, ffmpeg::errorText(code));
        return Outcome::failed;
    };
    // A stop already requested returns before the file is even opened.
    if (shouldStop())
        return Outcome::stopped;

    DecodeState state;
    int result = avformat_open_input(&state.format, QFile::encodeName(path).constData(), nullptr, nullptr);
    if (result < 0)
        return fail(QStringLiteral("cannot open the file"), result);
    result = avformat_find_stream_info(state.format, nullptr);
    if (result < 0)
        return fail(QStringLiteral("no stream information"), result);
    const AVCodec* codec = nullptr;
    // Besides the stream index, this fills codec with a decoder for it; a stream found without one
    // is reported as AVERROR_DECODER_NOT_FOUND.
    const int streamIndex = av_find_best_stream(state.format, AVMEDIA_TYPE_AUDIO, -1, -1, &codec, 0);
    if (streamIndex < 0 || !codec)
        return fail(QStringLiteral("no audio stream"),
                    streamIndex < 0 ? streamIndex : AVERROR_DECODER_NOT_FOUND);
    state.codec = avcodec_alloc_context3(codec);
    if (!state.codec)
        return fail(QStringLiteral("no decoder"), AVERROR(ENOMEM));
    result = avcodec_parameters_to_context(state.codec, state.format->streams[streamIndex]->codecpar);
    if (result >= 0)
        result = avcodec_open2(state.codec, codec, nullptr);
    if (result < 0)
        return fail(QStringLiteral("cannot open the decoder"), result);
    // The resampler's input side is built from this rate and layout, so a zero rate or zero
    // channels is rejected first.
    if (state.codec->sample_rate <= 0 || state.codec->ch_layout.nb_channels <= 0)
        return fail(QStringLiteral("no audio format"), AVERROR_INVALIDDATA);

    AVChannelLayout mono;
    av_channel_layout_default(&mono, 1);
    // Converts any input rate, layout and sample format to mono S16 at sampleRate, so the sink
    // always gets one interleaved plane.
    result =
        swr_alloc_set_opts2(&state.resampler, &mono, AV_SAMPLE_FMT_S16, sampleRate, &state.codec->ch_layout,
                            state.codec->sample_fmt, state.codec->sample_rate, 0, nullptr);
    av_channel_layout_uninit(&mono);
    if (result < 0 || (result = swr_init(state.resampler)) < 0)
        return fail(QStringLiteral("no sample converter"), result);
    state.packet = av_packet_alloc();
    state.frame = av_frame_alloc();
    if (!state.packet || !state.frame)
        return fail(QStringLiteral("out of memory"), AVERROR(ENOMEM));

    std::vector<std::int16_t> block;
    // Converts one decoded frame (or, given none, what the resampler still holds) and hands it on.
    const auto convert = [&](const AVFrame* frame) -> int {
        const int inputFrames = frame ? frame->nb_samples : 0;
        // An upper bound for this input plus what the resampler still holds; e.g. 960 samples at
        // 48 kHz give about 320 output samples, more when delayed samples are buffered.
        const int capacity = swr_get_out_samples(state.resampler, inputFrames);
        if (capacity <= 0)
            return capacity;
        // block is reused for every frame, so the span given to sink is only valid during that
        // call.
        block.resize(std::size_t(capacity));
        auto* output = reinterpret_cast<std::uint8_t*>(block.data());
        const int produced = swr_convert(
            state.resampler, &output, capacity,
            frame ? const_cast<const std::uint8_t**>(frame->extended_data) : nullptr, inputFrames);
        if (produced > 0)
            sink(std::span<const std::int16_t>(block.data(), std::size_t(produced)));
        return produced;
    };
    const auto drain = [&]() -> int {
        while (true) {
            // EAGAIN means the decoder wants another packet and EOF that it is fully flushed; both
            // end a drain without error.
            const int received = avcodec_receive_frame(state.codec, state.frame);
            if (received == AVERROR(EAGAIN) || received == AVERROR_EOF)
                return 0;
            if (received < 0)
                return received;
            const int converted = convert(state.frame);
            // The frame is released after each conversion so the next receive can fill it again.
            av_frame_unref(state.frame);
            if (converted < 0)
                return converted;
        }
    };

    while (true) {
        if (shouldStop())
            return Outcome::stopped;
        result = av_read_frame(state.format, state.packet);
        // Any read error leaves the loop; the check after it tells end of file from a real
        // failure.
        if (result < 0)
            break;
        // Packets of other streams are not decoded but are still unreferenced below.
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
    // A null packet tells the decoder no more input comes, so the drain gets its held-back frames,
    // and convert(nullptr) then flushes the resampler's delayed samples.
    result = avcodec_send_packet(state.codec, nullptr);
    if (result >= 0)
        result = drain();
    if (result >= 0)
        result = convert(nullptr);
    if (result < 0)
        return fail(QStringLiteral("decoding failed at the end"), result);
    return Outcome::finished;
}

} // namespace quorvel
