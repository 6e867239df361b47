// Time from the start of a dictation's capture (what the controller does right after the
// shortcut's press) to the first buffer from the real microphone: PulseAudio's virtual
// microphone of the desktop session, fed in real time, through Qt Multimedia's capture thread.
// The microphone is closed between runs, as it is while the application is idle. Run it with
// scripts/desktop-session build/bench/capture_start_bench.
#include "SpinUntil.h"
#include "privacy/AuditLogger.h"
#include "speech/audio/AudioRecorder.h"
#include "support/VirtualMicrophone.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <atomic>

namespace quorvel {
namespace {

using namespace std::chrono_literals;

using bench::spinUntil;

void startToFirstBuffer(benchmark::State& benchState) {
    test::VirtualMicrophone mic;
    if (!mic.isAvailable()) {
        benchState.SkipWithError("needs the desktop session (scripts/desktop-session)");
        return;
    }
    QTemporaryDir dir;
    AuditLogger audit(dir.filePath(QStringLiteral("audit")));
    AudioRecorder recorder(defaultAudioInputFactory(), &Clock::system(), &audit, {dir.path(), dir.path()});
    QElapsedTimer clock;
    clock.start();
    std::atomic<qint64> firstBufferAt{-1};
    for (auto _ : benchState) {
        // Whatever was written before the press is gone; the feed goes on in real time.
        mic.clearQueue();
        mic.playSilence(2s);
        firstBufferAt = -1;
        const qint64 pressedAt = clock.nsecsElapsed();
        recorder.startRecording();
        // Set after the start, which begins each recording without a listener.
        recorder.setOnBuffer([&](const AudioBuffer&) {
            qint64 unset = -1;
            firstBufferAt.compare_exchange_strong(unset, clock.nsecsElapsed());
        });
        if (!spinUntil([&] { return firstBufferAt >= 0; }, 5000)) {
            benchState.SkipWithError("no buffer came from the microphone");
            break;
        }
        benchState.SetIterationTime(double(firstBufferAt - pressedAt) / 1e9);
        recorder.cancelRecording();
        recorder.discardRecording();
        spinUntil([] { return false; }, 200);
    }
}

BENCHMARK(startToFirstBuffer)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

} // namespace
} // namespace quorvel

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    ::benchmark::Initialize(&argc, argv);
    ::benchmark::RunSpecifiedBenchmarks();
    ::benchmark::Shutdown();
    return 0;
}
