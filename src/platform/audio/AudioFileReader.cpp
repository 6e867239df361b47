/*
 * Decodes an audio file through libavformat, libavcodec and libswresample into interleaved float
 * or 16-bit samples. The template decode opens the file, picks the best audio stream, and opens
 * its decoder and a resampler set to the target rate and channel count. It then reads packets,
 * drains the decoded frames through the resampler and hands each converted block to a sink,
 * cutting the output at the stream's stated duration. decodeWhole gathers those blocks into one
 * DecodedAudio, and the public reads pick float or 16-bit output and the target. The FFmpeg
 * objects live in a DecodeState, so any return from decode frees them.
 */
#include "platform/audio/AudioFileReader.h"

#include "platform/audio/FFmpegSupport.h"

#include <QFile>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libswresample/swresample.h>
}

#include <algorithm>
#include <limits>

namespace quorvel {

namespace {

using Outcome = AudioFileReader::Outcome;

// Maps the sample type to FFmpeg's packed (interleaved) format. Only float and int16 have a
// definition, so any other type fails to build.
template <typename Sample> constexpr AVSampleFormat packedFormat();
template <> constexpr AVSampleFormat packedFormat<float>() {
    return AV_SAMPLE_FMT_FLT;
}
template <> constexpr AVSampleFormat packedFormat<std::int16_t>() {
    return AV_SAMPLE_FMT_S16;
}

// Owns the FFmpeg objects of one decode. The free functions take each member's address and do
// nothing for one still null, so a return after any step releases just what was made, in reverse
// order of creation.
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

/// What the decoded stream is converted to: a rate of 0 keeps the stream's own.
struct Target {
    // 0 or less keeps the stream's own rate.
    int sampleRate = 0;
    // True gives one output channel, averaging the inputs when there are several.
    bool mono = false;
};

/// Decodes the first audio stream of `path` into interleaved `Sample`s in `target` and hands them
/// to `sink` one decoded frame at a time. `outputFormat` is set before the first block.
template <typename Sample>
Outcome decode(const QString& path, Target target, const std::function<bool()>& shouldStop,
               const std::function<void(std::span<const Sample>)>& sink, AudioFormat* outputFormat,
               QString* error) {
    ffmpeg::quietLogs();
    // Writes the step and FFmpeg's text for the code into error, when one is given, and yields
    // failed.
    const auto fail = [&](const QString& step, int code) {
        if (error)
            *error = QStringLiteral("%1 (%2)").arg(step, ffmpeg::errorText(code));
        return Outcome::failed;
    };
    // An empty shouldStop never stops.
    const auto stopRequested = [&] { return shouldStop && shouldStop(); };
    if (stopRequested())
        return Outcome::stopped;

    DecodeState state;
    // The path is passed through Qt's file-name encoding, so non-ASCII names reach the C API in
    // the local file-system encoding.
    int result = avformat_open_input(&state.format, QFile::encodeName(path).constData(), nullptr, nullptr);
    if (result < 0)
        return fail(QStringLiteral("cannot open the file"), result);
    result = avformat_find_stream_info(state.format, nullptr);
    if (result < 0)
        return fail(QStringLiteral("no stream information"), result);
    const AVCodec* codec = nullptr;
    // FFmpeg chooses both the audio stream and its decoder. A stream found with no decoder is
    // reported as decoder not found.
    const int streamIndex = av_find_best_stream(state.format, AVMEDIA_TYPE_AUDIO, -1, -1, &codec, 0);
    if (streamIndex < 0 || !codec)
        return fail(QStringLiteral("no audio stream"),
                    streamIndex < 0 ? streamIndex : AVERROR_DECODER_NOT_FOUND);
    state.codec = avcodec_alloc_context3(codec);
    if (!state.codec)
        return fail(QStringLiteral("no decoder"), AVERROR(ENOMEM));
    const AVStream* stream = state.format->streams[streamIndex];
    result = avcodec_parameters_to_context(state.codec, stream->codecpar);
    if (result >= 0)
        result = avcodec_open2(state.codec, codec, nullptr);
    if (result < 0)
        return fail(QStringLiteral("cannot open the decoder"), result);
    const int inputChannels = state.codec->ch_layout.nb_channels;
    // A stream with no rate or no channels cannot be set up for resampling, so it fails here.
    if (state.codec->sample_rate <= 0 || inputChannels <= 0)
        return fail(QStringLiteral("no audio format"), AVERROR_INVALIDDATA);

    // Example: a 44100 Hz stereo file read with Target{16000, true} gives {16000, 1}; with
    // Target{} it stays {44100, 2}.
    const AudioFormat format{target.sampleRate > 0 ? target.sampleRate : state.codec->sample_rate,
                             target.mono ? 1 : inputChannels};
    AVChannelLayout outputLayout;
    av_channel_layout_default(&outputLayout, format.channelCount);
    result = swr_alloc_set_opts2(&state.resampler, &outputLayout, packedFormat<Sample>(), format.sampleRate,
                                 &state.codec->ch_layout, state.codec->sample_fmt, state.codec->sample_rate,
                                 0, nullptr);
    av_channel_layout_uninit(&outputLayout);
    // The averaging matrix must be set after allocation and before swr_init. A single input
    // channel needs no matrix.
    if (result >= 0 && target.mono && inputChannels > 1)
        result = ffmpeg::mixToMonoByAverage(state.resampler, inputChannels);
    if (result < 0 || (result = swr_init(state.resampler)) < 0)
        return fail(QStringLiteral("no sample converter"), result);
    state.packet = av_packet_alloc();
    state.frame = av_frame_alloc();
    if (!state.packet || !state.frame)
        return fail(QStringLiteral("out of memory"), AVERROR(ENOMEM));
    if (outputFormat)
        *outputFormat = format;

    // The decoder drops the encoder's priming but not the padding of the last frame; the
    // stream's duration (from the container's edit list) says where the audio really ends.
    std::int64_t framesLeft = std::numeric_limits<std::int64_t>::max();
    // Example: a duration of 441000 in a 1/44100 time base, at a 16000 Hz output, is 160000
    // frames. Without a usable duration nothing is cut.
    if (stream->duration > 0 && stream->duration != AV_NOPTS_VALUE)
        framesLeft = av_rescale_q(stream->duration, stream->time_base, AVRational{1, format.sampleRate});

    const auto channels = std::size_t(format.channelCount);
    std::vector<Sample> block;
    // Converts one decoded frame (or, given none, what the resampler still holds) and hands it on.
    const auto convert = [&](const AVFrame* frame) -> int {
        const int inputFrames = frame ? frame->nb_samples : 0;
        // Gives an upper bound on the frames this call can produce, counting what the resampler
        // still buffers. 0 means there is nothing to do, and a negative value is an error passed
        // up.
        const int capacity = swr_get_out_samples(state.resampler, inputFrames);
        if (capacity <= 0)
            return capacity;
        block.resize(std::size_t(capacity) * channels);
        auto* output = reinterpret_cast<std::uint8_t*>(block.data());
        const int produced = swr_convert(
            state.resampler, &output, capacity,
            frame ? const_cast<const std::uint8_t**>(frame->extended_data) : nullptr, inputFrames);
        // Frames past the stream's duration are converted but never handed on. Once framesLeft
        // reaches 0, every later block is dropped.
        const std::int64_t kept = std::min<std::int64_t>(std::max(produced, 0), framesLeft);
        if (kept > 0) {
            framesLeft -= kept;
            sink(std::span<const Sample>(block.data(), std::size_t(kept) * channels));
        }
        // Returns the full produced count rather than kept, so trimming never looks like an error.
        return produced;
    };
    // Pulls every frame the decoder has ready after a packet. EAGAIN (wants more input) and EOF
    // (fully drained) both end it without error.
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

    while (true) {
        if (stopRequested())
            return Outcome::stopped;
        // Packets of other streams are read and released without being decoded.
        result = av_read_frame(state.format, state.packet);
        if (result < 0)
            break;
        if (state.packet->stream_index == streamIndex) {
            result = avcodec_send_packet(state.codec, state.packet);
            if (result >= 0)
                result = drain();
        }
        // Each packet is released before any return, so the next read can reuse it.
        av_packet_unref(state.packet);
        if (result < 0)
            return fail(QStringLiteral("decoding failed"), result);
    }
    // A read that ends with anything other than end of file is a read error, not the end of the
    // audio.
    if (result != AVERROR_EOF)
        return fail(QStringLiteral("reading failed"), result);
    // A null packet puts the decoder into draining mode so its last frames come out. Then
    // convert(nullptr) empties the resampler's delay.
    result = avcodec_send_packet(state.codec, nullptr);
    if (result >= 0)
        result = drain();
    if (result >= 0)
        result = convert(nullptr);
    if (result < 0)
        return fail(QStringLiteral("decoding failed at the end"), result);
    return Outcome::finished;
}

std::optional<DecodedAudio> decodeWhole(const QString& path, Target target, QString* error) {
    DecodedAudio audio;
    QString reason;
    const Outcome outcome = decode<float>(
        path, target, {},
        [&](std::span<const float> block) {
            audio.samples.insert(audio.samples.end(), block.begin(), block.end());
        },
        &audio.format, &reason);
    if (outcome != Outcome::finished) {
        if (error)
            *error = QStringLiteral("Cannot decode %1: %2").arg(path, reason);
        return std::nullopt;
    }
    return audio;
}

} // namespace

// Float samples at the stream's own rate and channel count.
std::optional<DecodedAudio> AudioFileReader::read(const QString& path, QString* error) {
    return decodeWhole(path, Target{}, error);
}

// One float channel; a sampleRate of 0 or less keeps the stream's rate.
std::optional<DecodedAudio> AudioFileReader::readMono(const QString& path, int sampleRate, QString* error) {
    return decodeWhole(path, Target{sampleRate, true}, error);
}

AudioFileReader::Outcome
AudioFileReader::readMonoBlocks(const QString& path, int sampleRate, const std::function<bool()>& shouldStop,
                                const std::function<void(std::span<const std::int16_t>)>& sink,
                                QString* error) {
    // No output format is reported here. The caller gets mono at sampleRate, or at the stream's
    // own rate when sampleRate is 0 or less.
    return decode<std::int16_t>(path, Target{sampleRate, true}, shouldStop, sink, nullptr, error);
}

} // namespace quorvel
