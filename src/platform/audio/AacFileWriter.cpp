/*
 * Encodes interleaved float audio buffers into AAC and writes them to an MPEG-4 file through
 * FFmpeg. open builds the whole pipeline in an Encoder, publishes it only once every step
 * succeeded and starts the worker thread; write queues buffers under m_mutex; run resamples each
 * into the FIFO and encodes every full frame. close marks the writer closing, joins the worker
 * once it drained the queue, then flushes the resampler, the FIFO's remainder and the encoder
 * before writing the trailer. The queue, flags and error are shared under m_mutex, while the
 * Encoder is touched only by the worker until the join and by close after it.
 */
#include "platform/audio/AacFileWriter.h"

#include "base/ComponentLog.h"
#include "platform/audio/FFmpegSupport.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/audio_fifo.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

#include <cstdlib>
#include <limits>

namespace quorvel {

namespace {

const ComponentLog& fileLog() {
    static const ComponentLog log("audiofile", "AacFileWriter: ");
    return log;
}

// The AAC encoder accepts only the standard rates; a device running at another rate is resampled
// to the nearest one.
int encoderRate(const AVCodec* codec, int inputRate) {
    // Walks the zero-terminated list: an exact match wins, otherwise the closest rate, the earlier
    // one on a tie; with a list holding 48000 and 44100, an input of 50000 gives 48000 (2000 away
    // against 5900). No list means any rate is taken.
    const int* rates = codec->supported_samplerates;
    if (!rates)
        return inputRate;
    int best = 0;
    for (; *rates; ++rates) {
        if (*rates == inputRate)
            return inputRate;
        if (best == 0 || std::abs(*rates - inputRate) < std::abs(best - inputRate))
            best = *rates;
    }
    return best;
}

} // namespace

// Owns every FFmpeg object of one open file; destroying it frees whatever open had made, so a
// failed open leaves nothing allocated or open.
struct AacFileWriter::Encoder {
    AVFormatContext* format = nullptr;
    AVCodecContext* codec = nullptr;
    AVStream* stream = nullptr;
    SwrContext* resampler = nullptr;
    AVAudioFifo* fifo = nullptr;
    AVFrame* frame = nullptr;
    AVPacket* packet = nullptr;
    std::int64_t nextPts = 0;
    bool headerWritten = false;
    int inputChannels = 0;
    std::vector<std::uint8_t*> planes;
    int planeCapacity = 0;

    ~Encoder() {
        av_packet_free(&packet);
        av_frame_free(&frame);
        if (fifo)
            av_audio_fifo_free(fifo);
        swr_free(&resampler);
        avcodec_free_context(&codec);
        if (format) {
            if (format->pb)
                avio_closep(&format->pb);
            avformat_free_context(format);
        }
        for (auto* plane : planes)
            av_free(plane);
    }

    // Sends one frame (or the end of stream, for null) and writes the packets that come out.
    int encode(AVFrame* input) {
        int result = avcodec_send_frame(codec, input);
        if (result < 0)
            return result;
        while (true) {
            result = avcodec_receive_packet(codec, packet);
            // EAGAIN means the encoder needs more input and EOF that the flush is done; both end
            // this call without error.
            if (result == AVERROR(EAGAIN) || result == AVERROR_EOF)
                return 0;
            if (result < 0)
                return result;
            // Packets carry the codec's time base (one tick a sample); the muxer may have changed
            // the stream's time base while writing the header, hence the rescale.
            av_packet_rescale_ts(packet, codec->time_base, stream->time_base);
            packet->stream_index = stream->index;
            result = av_interleaved_write_frame(format, packet);
            if (result < 0)
                return result;
        }
    }

    int encodeFromFifo(bool final) {
        // Only the final pass may send a frame shorter than frame_size: with frame_size 1024 and
        // 2500 samples queued, two frames go out and 452 wait, to be sent as one short last frame
        // at close.
        while (av_audio_fifo_size(fifo) >= codec->frame_size || (final && av_audio_fifo_size(fifo) > 0)) {
            const int count = std::min(av_audio_fifo_size(fifo), codec->frame_size);
            av_frame_unref(frame);
            frame->nb_samples = count;
            frame->format = codec->sample_fmt;
            frame->sample_rate = codec->sample_rate;
            av_channel_layout_copy(&frame->ch_layout, &codec->ch_layout);
            int result = av_frame_get_buffer(frame, 0);
            if (result < 0)
                return result;
            if (av_audio_fifo_read(fifo, reinterpret_cast<void**>(frame->data), count) < count)
                return AVERROR(EIO);
            frame->pts = nextPts;
            nextPts += count;
            result = encode(frame);
            if (result < 0)
                return result;
        }
        return 0;
    }

    // Resamples and de-interleaves `frames` frames (null input flushes the resampler) into the FIFO.
    int push(const float* interleaved, int frames) {
        // An upper bound for what the resampler can give from these frames plus any it holds back;
        // the planes only grow, one buffer a channel.
        const int capacity = swr_get_out_samples(resampler, frames);
        if (capacity < 0)
            return capacity;
        if (capacity > planeCapacity) {
            for (auto*& plane : planes) {
                av_free(plane);
                plane = static_cast<std::uint8_t*>(av_malloc(std::size_t(capacity) * sizeof(float)));
                if (!plane)
                    return AVERROR(ENOMEM);
            }
            planeCapacity = capacity;
        }
        const auto* input = reinterpret_cast<const std::uint8_t*>(interleaved);
        const int produced = swr_convert(resampler, planes.data(), capacity, interleaved ? &input : nullptr,
                                         interleaved ? frames : 0);
        if (produced < 0)
            return produced;
        if (produced > 0 &&
            av_audio_fifo_write(fifo, reinterpret_cast<void**>(planes.data()), produced) < produced)
            return AVERROR(ENOMEM);
        return 0;
    }
};

AacFileWriter::AacFileWriter() {
    ffmpeg::quietLogs();
}

AacFileWriter::~AacFileWriter() {
    close();
}

void AacFileWriter::open(const QString& path, AudioFormat format) {
    close();
    if (!format.isValid())
        throw AudioFileError(QStringLiteral("Cannot record audio in format %1").arg(format.description()));

    // Held in a local until the end: a throw from fail destroys it and frees whatever was set up
    // so far, leaving the writer closed.
    auto encoder = std::make_unique<Encoder>();
    const auto fail = [&](const QString& step, int code) {
        throw AudioFileError(
            QStringLiteral("Cannot open %1 for AAC audio: %2 (%3)").arg(path, step, ffmpeg::errorText(code)));
    };
    const QByteArray fileName = path.toLocal8Bit();

    int result = avformat_alloc_output_context2(&encoder->format, nullptr, "ipod", fileName.constData());
    if (result < 0 || !encoder->format)
        fail(QStringLiteral("no MPEG-4 audio muxer"), result);
    const AVCodec* codec = avcodec_find_encoder_by_name("aac");
    if (!codec)
        fail(QStringLiteral("no AAC encoder"), AVERROR_ENCODER_NOT_FOUND);
    encoder->codec = avcodec_alloc_context3(codec);
    if (!encoder->codec)
        fail(QStringLiteral("no encoder context"), AVERROR(ENOMEM));
    AVCodecContext* context = encoder->codec;
    // Planar float is the sample format given to the encoder; the resampler below produces it from
    // the device's interleaved floats.
    context->sample_fmt = AV_SAMPLE_FMT_FLTP;
    context->sample_rate = encoderRate(codec, format.sampleRate);
    av_channel_layout_default(&context->ch_layout, format.channelCount);
    // About the quality of a "high" AAC setting for speech: 64 kbit/s a channel, at most 256.
    context->bit_rate = std::min(64'000 * format.channelCount, 256'000);
    context->time_base = AVRational{1, context->sample_rate};
    // The MPEG-4 muxer asks for global headers, so the encoder puts its setup in extradata rather
    // than in each packet.
    if (encoder->format->oformat->flags & AVFMT_GLOBALHEADER)
        context->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    result = avcodec_open2(context, codec, nullptr);
    if (result < 0)
        fail(QStringLiteral("the encoder refused the format %1").arg(format.description()), result);

    encoder->stream = avformat_new_stream(encoder->format, nullptr);
    if (!encoder->stream)
        fail(QStringLiteral("no stream"), AVERROR(ENOMEM));
    encoder->stream->time_base = context->time_base;
    // Copied after avcodec_open2 so the stream parameters include the extradata the encoder
    // produced.
    result = avcodec_parameters_from_context(encoder->stream->codecpar, context);
    if (result < 0)
        fail(QStringLiteral("no stream parameters"), result);

    AVChannelLayout inputLayout;
    av_channel_layout_default(&inputLayout, format.channelCount);
    result = swr_alloc_set_opts2(&encoder->resampler, &context->ch_layout, AV_SAMPLE_FMT_FLTP,
                                 context->sample_rate, &inputLayout, AV_SAMPLE_FMT_FLT, format.sampleRate, 0,
                                 nullptr);
    av_channel_layout_uninit(&inputLayout);
    if (result < 0 || swr_init(encoder->resampler) < 0)
        fail(QStringLiteral("no sample converter"), result < 0 ? result : AVERROR(EINVAL));
    encoder->inputChannels = format.channelCount;
    encoder->planes.assign(std::size_t(format.channelCount), nullptr);
    encoder->fifo = av_audio_fifo_alloc(AV_SAMPLE_FMT_FLTP, format.channelCount, context->frame_size * 4);
    encoder->frame = av_frame_alloc();
    encoder->packet = av_packet_alloc();
    if (!encoder->fifo || !encoder->frame || !encoder->packet)
        fail(QStringLiteral("out of memory"), AVERROR(ENOMEM));

    // The file is created or truncated only here, after every encoder step succeeded, so a
    // rejected format leaves no file behind.
    result = avio_open(&encoder->format->pb, fileName.constData(), AVIO_FLAG_WRITE);
    if (result < 0)
        fail(QStringLiteral("the file cannot be written"), result);
    // The edit list that trims the encoder's priming and padding is stored in the movie's time
    // scale; at the sample rate it is exact, where the default (1/1000 s) cuts up to a millisecond.
    AVDictionary* options = nullptr;
    av_dict_set_int(&options, "movie_timescale", context->sample_rate, 0);
    result = avformat_write_header(encoder->format, &options);
    av_dict_free(&options);
    if (result < 0)
        fail(QStringLiteral("the header cannot be written"), result);
    encoder->headerWritten = true;

    // Published only after the header is written; the worker reads m_encoder, so it must be set
    // before the thread starts.
    m_encoder = std::move(encoder);
    m_path = path;
    m_format = format;
    {
        std::lock_guard lock(m_mutex);
        m_queue.clear();
        m_closing = false;
        m_failed = false;
        m_error.clear();
        m_open = true;
    }
    m_thread = std::thread([this] { run(); });
}

void AacFileWriter::write(AudioBufferPtr buffer) {
    if (!buffer || buffer->frameCount() == 0 || buffer->format() != m_format)
        return;
    {
        std::lock_guard lock(m_mutex);
        // After a failure the queue stays empty, so buffers arriving later are dropped rather than
        // held.
        if (!m_open || m_closing || m_failed)
            return;
        m_queue.push_back(std::move(buffer));
    }
    m_wake.notify_one();
}

bool AacFileWriter::close() {
    {
        std::lock_guard lock(m_mutex);
        if (!m_open)
            return false;
        // The worker still encodes everything queued before it returns; join waits for that.
        m_closing = true;
    }
    m_wake.notify_one();
    m_thread.join();

    Encoder& encoder = *m_encoder;
    bool failed;
    {
        std::lock_guard lock(m_mutex);
        failed = m_failed;
    }
    QString error;
    // A null push drains the samples the resampler held back, the final FIFO pass sends the short
    // last frame, and the null encode flushes the encoder's own delay.
    if (!failed) {
        int result = encoder.push(nullptr, 0);
        if (result >= 0)
            result = encoder.encodeFromFifo(true);
        if (result >= 0)
            result = encoder.encode(nullptr);
        if (result < 0)
            error =
                QStringLiteral("encoding failed at the end of %1: %2").arg(m_path, ffmpeg::errorText(result));
    }
    // The trailer is written and the file closed even after a failure; only the first error found
    // is kept, and a worker's earlier error is left as it was.
    const int trailer = av_write_trailer(encoder.format);
    if (error.isEmpty() && !failed && trailer < 0)
        error = QStringLiteral("could not finish %1: %2").arg(m_path, ffmpeg::errorText(trailer));
    avio_flush(encoder.format->pb);
    // avio buffers its output, so a write error such as a full disk may show only in pb->error
    // after the flush.
    const bool writeFailed = encoder.format->pb->error < 0;
    if (error.isEmpty() && !failed && writeFailed)
        error = QStringLiteral("could not write %1: %2")
                    .arg(m_path, ffmpeg::errorText(encoder.format->pb->error));
    const int closed = avio_closep(&encoder.format->pb);
    if (error.isEmpty() && !failed && closed < 0)
        error = QStringLiteral("could not close %1: %2").arg(m_path, ffmpeg::errorText(closed));
    m_encoder.reset();

    std::lock_guard lock(m_mutex);
    m_open = false;
    m_queue.clear();
    if (!error.isEmpty()) {
        fileLog().error(error);
        m_failed = true;
        m_error = error;
    }
    return !m_failed;
}

bool AacFileWriter::isOpen() const {
    std::lock_guard lock(m_mutex);
    return m_open;
}

QString AacFileWriter::errorString() const {
    std::lock_guard lock(m_mutex);
    return m_error;
}

void AacFileWriter::run() {
    Encoder& encoder = *m_encoder;
    // The lock is held only while the queue and flags are touched; encoding runs unlocked, so
    // write never waits on the encoder or the disk.
    std::unique_lock lock(m_mutex);
    while (true) {
        m_wake.wait(lock, [this] { return m_closing || !m_queue.empty(); });
        // The predicate lets an empty queue through only when closing, so the thread ends only
        // after every queued buffer was encoded.
        if (m_queue.empty())
            return;
        AudioBufferPtr buffer = std::move(m_queue.front());
        m_queue.pop_front();
        lock.unlock();

        int result = encoder.push(buffer->data(), buffer->frameCount());
        if (result >= 0)
            result = encoder.encodeFromFifo(false);
        // A write error held in the avio context counts as a failure here too, so the first such
        // error stops the thread.
        if (result >= 0 && encoder.format->pb->error < 0)
            result = encoder.format->pb->error;
        buffer.reset();

        lock.lock();
        if (result < 0) {
            m_failed = true;
            m_error = QStringLiteral("could not write %1: %2").arg(m_path, ffmpeg::errorText(result));
            // Queued buffers are dropped and the thread ends; close still joins it and reports
            // m_error.
            m_queue.clear();
            fileLog().error(m_error);
            return;
        }
    }
}

} // namespace quorvel
