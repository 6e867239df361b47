// Time from the push-to-talk release to the paste chord, with FakeCloud answering the upload and the
// clean-up at once on loopback: the controller's own overhead plus the documented waits on the way
// (the inserter's 50 ms before the chord). The road is the application's: the recorder on a fake
// microphone, the transcription manager with the upload engine, the clean-up client, the store,
// the text inserter; only the keyboard, the front window and the microphone are stand-ins. The
// microphone speaks in real time, as a real one does, so the recorder's encoder keeps pace with
// the speech and the stop finds only the last buffer to encode. Everything the run writes stays
// in a private home.
#include "SpinUntil.h"
#include "cleanup/CommandProcessor.h"
#include "cleanup/OpenAIChatClient.h"
#include "cleanup/PostProcessor.h"
#include "core/AppState.h"
#include "core/DictationFakes.h"
#include "core/SpeechEngines.h"
#include "core/TokenProvider.h"
#include "models/ModelContainer.h"
#include "platform/SettingsKeys.h"
#include "platform/UserDefaults.h"
#include "privacy/AuditLogger.h"
#include "speech/audio/AudioRecorder.h"
#include "speech/engines/RealtimeTranscriptionEngine.h"
#include "speech/engines/TranscriptionManager.h"
#include "speech/engines/WhisperCloudEngine.h"
#include "support/FakeAudioInput.h"
#include "support/FakeCloud.h"
#include "support/TestHome.h"
#include "system/ClipboardManager.h"
#include "system/FocusedAppDetector.h"
#include "system/SelectedTextReader.h"
#include "system/TextInserter.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <span>
#include <vector>

namespace quorvel {
namespace {

using bench::spinUntil;

using namespace quorvel::test;

/// Records when the paste chord is typed.
class TimedKeys final : public KeySynthesizer {
public:
    QElapsedTimer* since = nullptr;
    qint64 pastedAtNs = -1;
    bool isAvailable() const override { return true; }
    QString unavailableReason() const override { return {}; }
    Result paste() override {
        pastedAtNs = since->nsecsElapsed();
        return Result::sent;
    }
    Result undo() override { return Result::sent; }
    Result copy() override { return Result::sent; }
};

void releaseToPasteChord(benchmark::State& benchState) {
    QTemporaryDir dir;
    FakeCloud cloud;
    cloud.route("POST", QStringLiteral("/v1/audio/transcriptions"))
        .answer(FakeAnswer::status(200, "please send the report today"));
    const QJsonObject reply{
        {QStringLiteral("choices"),
         QJsonArray{QJsonObject{
             {QStringLiteral("message"),
              QJsonObject{{QStringLiteral("content"), QStringLiteral("Please send the report today.")}}}}}}};
    cloud.route("POST", QStringLiteral("/v1/chat/completions")).answer(FakeAnswer::json(200, reply));

    UserDefaults defaults(dir.filePath(QStringLiteral("Quorvel.conf")));
    defaults.setValue(SettingsKeys::transcriptionEngine, QStringLiteral("cloud"));
    AuditLogger audit(dir.filePath(QStringLiteral("audit")));
    ModelContainer::Options store;
    store.storeFilePath = dir.filePath(QStringLiteral("Quorvel.store"));
    auto container = ModelContainer::open(store);

    auto microphone = std::make_shared<FakeAudioInput::Device>();
    // A desktop session's runtime folder, where the recordings live, is in memory (tmpfs): the
    // secure deletion's sync then costs nothing, where on a disk it costs a few milliseconds.
    const QString memory = QStringLiteral("/dev/shm");
    QTemporaryDir runtime(QFileInfo(memory).isDir() ? memory + QStringLiteral("/quorvel-bench-XXXXXX")
                                                    : dir.filePath(QStringLiteral("run-XXXXXX")));
    QFile::setPermissions(runtime.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    AudioRecorderOptions inPlace;
    inPlace.openOnWorkerThread = false;
    AudioRecorder recorder(FakeAudioInput::factory(microphone), &Clock::system(), &audit,
                           RecordingsFolder::Locations{runtime.path(), dir.path()}, inPlace);

    const std::optional<QString> key = QStringLiteral("sk-bench");
    const auto tokens = makeTokenProvider([key] { return key; }, nullptr);
    WhisperCloudEngine::Options uploadOptions;
    uploadOptions.openAIBaseURL = cloud.url(QStringLiteral("/"));
    uploadOptions.audit = &audit;
    TranscriptionManager manager(std::make_shared<WhisperCloudEngine>(tokens, false, uploadOptions));
    RealtimeTranscriptionEngine realtime(tokens, false, &defaults, cloud.url(QStringLiteral("/")));
    SpeechEngines speech(&manager, &realtime);
    OpenAIChatClient::Options chatOptions;
    chatOptions.openAIBaseURL = cloud.url(QStringLiteral("/"));
    chatOptions.audit = &audit;
    PostProcessor postProcessor(std::make_unique<OpenAIChatClient>(tokens, false, chatOptions));
    CommandProcessor commands(std::make_unique<OpenAIChatClient>(tokens, false, chatOptions), &audit);

    QElapsedTimer clock;
    clock.start();
    TimedKeys keys;
    keys.since = &clock;
    FakeFrontWindow front;
    FakeSelectionReader selection;
    ClipboardManager clipboard(nullptr);
    ClipboardManager selectionClipboard(nullptr);
    TextInserter inserter(&clipboard, &keys, &front, nullptr);
    FocusedAppDetector detector(&front, nullptr);
    SelectedTextReader selectedText(&selectionClipboard, &selection, &front, &keys);
    RecordingIndicatorSpy indicator;

    AppState::Services services;
    services.defaults = &defaults;
    services.audioRecorder = &recorder;
    services.textInserter = &inserter;
    services.floatingPanel = &indicator;
    services.focusedAppDetector = &detector;
    services.selectedTextReader = &selectedText;
    services.transcriptionManager = &speech;
    services.postProcessor = &postProcessor;
    services.commandProcessor = &commands;
    services.audit = &audit;
    services.configuredAPIKey = [key] { return key; };
    AppState state(services);
    state.setModelContainer(container.get());

    // Half a second of speech, in the microphone's own buffers and at its pace.
    constexpr int sampleRate = 48000;
    constexpr int buffersSpoken = 24;
    std::vector<float> tone(std::size_t(buffersSpoken) * AudioInput::framesPerBuffer);
    for (std::size_t i = 0; i < tone.size(); ++i)
        tone[i] = 0.2f * static_cast<float>(std::sin(2 * M_PI * 440 * double(i) / sampleRate));
    const auto speak = [&] {
        QElapsedTimer spoken;
        spoken.start();
        int played = 0;
        QTimer pace;
        pace.setTimerType(Qt::PreciseTimer);
        QObject::connect(&pace, &QTimer::timeout, [&] {
            const qint64 due =
                spoken.nsecsElapsed() * sampleRate / 1'000'000'000 / AudioInput::framesPerBuffer;
            for (; played < buffersSpoken && played <= due; ++played)
                microphone->running->play(
                    std::span<const float>(tone.data() + std::size_t(played) * AudioInput::framesPerBuffer,
                                           AudioInput::framesPerBuffer));
        });
        pace.start(5);
        return spinUntil([&] { return played == buffersSpoken; }, 5000);
    };

    std::vector<double> figures;
    for (auto _ : benchState) {
        state.handleHotkeyAction(HotkeyAction::pushToTalk, HotkeyEventType::down);
        if (!spinUntil([&] { return state.recordingState() == RecordingState::recording; }, 5000)) {
            benchState.SkipWithError("the dictation did not start");
            break;
        }
        if (!speak()) {
            benchState.SkipWithError("the microphone did not keep pace");
            break;
        }
        keys.pastedAtNs = -1;
        const qint64 releasedAt = clock.nsecsElapsed();
        state.handleHotkeyAction(HotkeyAction::pushToTalk, HotkeyEventType::up);
        if (!spinUntil([&] { return keys.pastedAtNs >= 0; }, 10000)) {
            benchState.SkipWithError("nothing was pasted");
            break;
        }
        figures.push_back(double(keys.pastedAtNs - releasedAt) / 1e6);
        benchState.SetIterationTime(figures.back() / 1e3);
        // Let the inserter put the clipboard back and the controller return to idle.
        if (!spinUntil([&] { return state.recordingState() == RecordingState::idle; }, 10000)) {
            benchState.SkipWithError("the dictation did not end");
            break;
        }
    }
    // The machine is shared: the median and the spread say more than the mean printed as the time.
    if (!figures.empty()) {
        std::sort(figures.begin(), figures.end());
        const std::size_t middle = figures.size() / 2;
        benchState.counters["median_ms"] =
            figures.size() % 2 ? figures[middle] : (figures[middle - 1] + figures[middle]) / 2;
        benchState.counters["min_ms"] = figures.front();
        benchState.counters["max_ms"] = figures.back();
    }
}

BENCHMARK(releaseToPasteChord)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

} // namespace
} // namespace quorvel

int main(int argc, char** argv) {
    // Before anything reads a standard location: the audit log and the store stay out of the user's.
    const quorvel::test::TestHome home;
    if (!home.isValid())
        return 2;
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ::benchmark::Initialize(&argc, argv);
    ::benchmark::RunSpecifiedBenchmarks();
    ::benchmark::Shutdown();
    return 0;
}
