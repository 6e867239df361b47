// CPU cost of the audio path per second of captured audio: the recorder's tap (on the capture
// thread), the AAC encoder (its own thread) and the 24 kHz converter (on the capture thread).
// Each reported time is CPU time spent per second of audio; below 1 ms means far under 0.1% of a
// core.
#include "platform/audio/AacFileWriter.h"
#include "privacy/AuditLogger.h"
#include "speech/audio/AudioRecorder.h"
#include "speech/audio/PCMResampler.h"

#include <QCoreApplication>
#include <QCoro/QCoroTask>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cmath>
#include <ctime>
#include <numbers>

namespace quorvel {
namespace {

double cpuSeconds(clockid_t clock) {
    timespec now{};
    clock_gettime(clock, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

std::vector<float> speechLikeSignal(AudioFormat format, int seconds) {
    std::vector<float> samples(std::size_t(format.sampleRate) * seconds * format.channelCount);
    std::uint32_t noise = 1;
    for (std::size_t frame = 0; frame < samples.size() / format.channelCount; ++frame) {
        noise = noise * 1664525u + 1013904223u;
        const double t = double(frame) / format.sampleRate;
        const double value =
            0.3 * std::sin(2 * std::numbers::pi * 180 * t) * (0.5 + 0.5 * std::sin(6.0 * t)) +
            0.02 * (double(noise >> 8) / double(1 << 24) - 0.5);
        for (int c = 0; c < format.channelCount; ++c)
            samples[frame * format.channelCount + std::size_t(c)] = float(value);
    }
    return samples;
}

std::vector<AudioBufferPtr> buffersOf(AudioFormat format, const std::vector<float>& samples) {
    std::vector<AudioBufferPtr> buffers;
    const std::size_t step = 1024 * std::size_t(format.channelCount);
    for (std::size_t offset = 0; offset + step <= samples.size(); offset += step)
        buffers.push_back(
            std::make_shared<AudioBuffer>(format, std::span<const float>(samples.data() + offset, step)));
    return buffers;
}

// Plays prepared buffers into the recorder on the calling thread, as the capture thread would.
class MemoryAudioInput final : public AudioInput {
public:
    explicit MemoryAudioInput(AudioFormat format)
        : m_format(format) {}
    AudioFormat format() const override { return m_format; }
    QString deviceName() const override { return QStringLiteral("memory"); }
    void start(BufferHandler onBuffer, InterruptionHandler) override { m_onBuffer = std::move(onBuffer); }
    void stop() override { m_onBuffer = nullptr; }
    bool isRunning() const override { return bool(m_onBuffer); }
    void deliver(const AudioBufferPtr& buffer) { m_onBuffer(buffer); }

private:
    AudioFormat m_format;
    BufferHandler m_onBuffer;
};

// The tap: file queueing, streaming callback (converting to 24 kHz, as the realtime feed does),
// keeping the buffer, level and its main-thread update. Capture-thread CPU only.
void recorderTap(benchmark::State& state) {
    const AudioFormat format{int(state.range(0)), int(state.range(1))};
    QTemporaryDir dir;
    AuditLogger audit(dir.filePath(QStringLiteral("audit")));
    MemoryAudioInput* input = nullptr;
    AudioRecorderOptions inPlace;
    inPlace.openOnWorkerThread = false;
    AudioRecorder recorder(
        [&] {
            auto made = std::make_unique<MemoryAudioInput>(format);
            input = made.get();
            return made;
        },
        &Clock::system(), &audit, {dir.path(), dir.path()}, inPlace);
    QCoro::waitFor(recorder.startRecording());
    PCMResampler resampler;
    recorder.setOnBuffer(
        [&](const AudioBuffer& buffer) { benchmark::DoNotOptimize(resampler.resample(buffer)); });
    const auto buffers = buffersOf(format, speechLikeSignal(format, 1));
    int seconds = 0;
    for (auto _ : state) {
        const double start = cpuSeconds(CLOCK_THREAD_CPUTIME_ID);
        for (const auto& buffer : buffers)
            input->deliver(std::make_shared<AudioBuffer>(*buffer));
        state.SetIterationTime(cpuSeconds(CLOCK_THREAD_CPUTIME_ID) - start);
        QCoreApplication::processEvents();
        if (++seconds % 60 == 0) {
            // A new segment every minute keeps memory bounded, as hands-free mode does.
            recorder.finishSegment();
            recorder.startNewSegment();
        }
    }
    recorder.cancelRecording();
    state.SetLabel("CPU per second of audio, capture thread");
}
BENCHMARK(recorderTap)->Args({48000, 1})->Args({44100, 2})->UseManualTime()->Unit(benchmark::kMicrosecond);

// The AAC encoder and muxer: process CPU (its own thread included) from open to a closed file,
// per second of audio.
void aacEncoder(benchmark::State& state) {
    const AudioFormat format{int(state.range(0)), int(state.range(1))};
    constexpr int seconds = 10;
    QTemporaryDir dir;
    const auto buffers = buffersOf(format, speechLikeSignal(format, seconds));
    for (auto _ : state) {
        const double start = cpuSeconds(CLOCK_PROCESS_CPUTIME_ID);
        AacFileWriter writer;
        writer.open(dir.filePath(QStringLiteral("bench.m4a")), format);
        for (const auto& buffer : buffers)
            writer.write(buffer);
        if (!writer.close())
            state.SkipWithError("encoding failed");
        state.SetIterationTime((cpuSeconds(CLOCK_PROCESS_CPUTIME_ID) - start) / seconds);
    }
    state.SetLabel("CPU per second of audio, all threads");
}
BENCHMARK(aacEncoder)->Args({48000, 1})->Args({44100, 2})->UseManualTime()->Unit(benchmark::kMicrosecond);

// The 24 kHz mono converter alone, per second of audio.
void pcmConverter(benchmark::State& state) {
    const AudioFormat format{int(state.range(0)), int(state.range(1))};
    const auto buffers = buffersOf(format, speechLikeSignal(format, 1));
    PCMResampler resampler;
    for (auto _ : state) {
        const double start = cpuSeconds(CLOCK_THREAD_CPUTIME_ID);
        for (const auto& buffer : buffers)
            benchmark::DoNotOptimize(resampler.resample(*buffer));
        state.SetIterationTime(cpuSeconds(CLOCK_THREAD_CPUTIME_ID) - start);
    }
    state.SetLabel("CPU per second of audio");
}
BENCHMARK(pcmConverter)->Args({48000, 1})->Args({44100, 2})->UseManualTime()->Unit(benchmark::kMicrosecond);

} // namespace
} // namespace quorvel

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
