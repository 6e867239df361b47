// The on-device engine on one core: its real-time factor (wall time of a transcription over the
// length of the audio, decoding and recognition together, the model already loaded) for a clip
// of about 10 s of slow synthetic speech, the memory the loaded model takes, and its word error
// rate on a few sentences.
//
//     build/bench/ondevice_bench
#include "SpeechSamples.h"
#include "platform/speech/PocketsphinxRecognizer.h"
#include "speech/engines/AppleSpeechEngine.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <chrono>
#include <sched.h>
#include <unistd.h>

namespace quorvel {
namespace {

const QStringList sentences = {
    QStringLiteral("Please send the report to my manager before Friday."),
    QStringLiteral("I would like to order a large pizza with cheese."),
    QStringLiteral("We need to buy milk, bread and eggs from the store."),
    QStringLiteral("The meeting has been moved to three o'clock this afternoon."),
    QStringLiteral("Can you call me back when you get home tonight?"),
    QStringLiteral("Open the window and let the fresh air in."),
};

/// Resident memory of the process, in MiB.
double residentMiB() {
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? fields[1].toDouble() * double(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0) : 0;
}

QCoro::Task<QString> transcribeOrEmpty(AppleSpeechEngine& engine, QString path) {
    try {
        co_return co_await engine.transcribe(path, QStringLiteral("en"), {});
    } catch (const std::exception&) {
        co_return QString();
    }
}

struct Fixture {
    QTemporaryDir folder;
    AppleSpeechEngine engine{std::make_shared<PocketsphinxRecognizer>()};
    QString clip;
    double clipSeconds = 0;
    double modelMiB = 0; // resident memory the loaded model and the first recognition added
    QStringList sentenceFiles;

    Fixture() {
        // Two sentences and a thank-you at 130 words a minute, with the recorder's shape: about 10 s.
        clip = test::writeSpokenRecording(folder.path(), QStringLiteral("clip"),
                                          sentences.mid(0, 2).join(' ') +
                                              QStringLiteral(" Thank you very much."));
        clipSeconds = test::recordingSeconds(clip);
        for (int i = 0; i < sentences.size(); ++i)
            sentenceFiles << test::writeSpokenRecording(folder.path(), QStringLiteral("s%1").arg(i),
                                                        sentences[i]);
        const double before = residentMiB();
        QCoro::waitFor(transcribeOrEmpty(engine, clip)); // loads the model
        modelMiB = residentMiB() - before;
    }
};

Fixture& fixture() {
    static Fixture instance;
    return instance;
}

void BM_OnDeviceRealTimeFactor(benchmark::State& state) {
    Fixture& f = fixture();
    if (f.clip.isEmpty() || f.clipSeconds <= 0) {
        state.SkipWithError("no speech clip (is espeak-ng installed?)");
        return;
    }
    double decodeSeconds = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const QString text = QCoro::waitFor(transcribeOrEmpty(f.engine, f.clip));
        decodeSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        benchmark::DoNotOptimize(text);
    }
    state.counters["audio_s"] = f.clipSeconds;
    state.counters["model_MiB"] = f.modelMiB;
    state.counters["rtf"] = decodeSeconds / double(state.iterations()) / f.clipSeconds;
}
BENCHMARK(BM_OnDeviceRealTimeFactor)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_OnDeviceWordErrorRate(benchmark::State& state) {
    Fixture& f = fixture();
    double errors = 0;
    double words = 0;
    for (auto _ : state) {
        errors = words = 0;
        for (int i = 0; i < sentences.size(); ++i) {
            const QString text = QCoro::waitFor(transcribeOrEmpty(f.engine, f.sentenceFiles.value(i)));
            const double count = double(test::normalizedWords(sentences[i]).size());
            errors += test::wordErrorRate(sentences[i], text) * count;
            words += count;
        }
    }
    state.counters["sentences"] = double(sentences.size());
    state.counters["wer"] = words > 0 ? errors / words : 1.0;
}
BENCHMARK(BM_OnDeviceWordErrorRate)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace
} // namespace quorvel

int main(int argc, char** argv) {
    // One core for the whole process, set before any thread exists so every thread inherits it.
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(0, &one);
    sched_setaffinity(0, sizeof one, &one);

    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
