// Time from the push-to-talk key press to the first buffer from the microphone, on the desktop
// session (scripts/desktop-session build/bench/capture_start_bench, or scripts/bench).
//
// The road is the application's own: the key goes down on the X server's keyboard device, the X11
// listener delivers the press, the dictation controller starts (front application, media pause,
// indicator window, recorder) and libpulse captures from PulseAudio. What would follow the
// start (upload, clean-up, typing) is never reached: each dictation is cancelled at its first
// buffer. The microphone is closed between presses, as it is while the application is idle, and
// fed live: silence in real time whether or not anybody records, dropping what nobody read, so a
// press meets no stale audio and the figure is the capture's own.
//
// Each case runs idle and with the tests' media player playing (which the start pauses):
//  - on the session's virtual microphone, a pipe source whose latency is fixed at one pipe buffer
//    (4096 bytes: 42.7 ms at 48 kHz mono 16-bit), so the server hands a recording nothing sooner;
//  - on a source that follows the latency a recording asks for, as a sound card's does: a mono
//    source over the session speaker's monitor, the speaker fed silence in real time.
// Push-to-talk is bound to F8: a key shortcut is delivered as the key goes down. The default
// Alt-alone shortcut waits 150 ms by design (to tell a hold from Alt used in a combination), which
// `listener` shows in the case with the default binding.
//
// Figures, in milliseconds over the presses: `median`, `p90`, `min`, `max` (press to first
// buffer); `first`, the press before them, the first after start-up (it also connects to the sound
// server and wakes the source); and the medians of the steps: `listener` (press to the
// controller's delivery), `controller` (delivery to the recorder making its input), `device`
// (making the input: picking the device), `file` (opening the recording file), `stream` (opening
// the capture stream), `capture` (stream open to the first buffer).
#include "DesktopFixtures.h"
#include "SpinUntil.h"
#include "cleanup/CommandProcessor.h"
#include "cleanup/OpenAIChatClient.h"
#include "cleanup/PostProcessor.h"
#include "core/AppState.h"
#include "core/DictationFakes.h"
#include "core/SpeechEngines.h"
#include "core/TokenProvider.h"
#include "platform/SettingsKeys.h"
#include "platform/UserDefaults.h"
#include "platform/backends/PlatformBackends.h"
#include "privacy/AuditLogger.h"
#include "speech/audio/AudioRecorder.h"
#include "speech/engines/RealtimeTranscriptionEngine.h"
#include "speech/engines/TranscriptionManager.h"
#include "speech/engines/WhisperCloudEngine.h"
#include "support/VirtualMicrophone.h"
#include "support/XKeyboard.h"
#include "system/ClipboardManager.h"
#include "system/FocusedAppDetector.h"
#include "system/HotkeyBindingStore.h"
#include "system/HotkeyManager.h"
#include "system/SelectedTextReader.h"
#include "system/SystemAudioController.h"
#include "system/TextInserter.h"
#include "ui/shell/FloatingPanelController.h"

#include <QApplication>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <vector>

namespace quorvel {
namespace {

using namespace std::chrono_literals;
using namespace quorvel::test;
using bench::spinUntil;
using SteadyClock = std::chrono::steady_clock;

constexpr std::int64_t f8KeyCode = 100;

qint64 nowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(SteadyClock::now().time_since_epoch())
        .count();
}

/// When each step of one start happened (steady clock, ns; -1: not yet).
struct StartTimes {
    std::atomic<qint64> pressed{-1};
    std::atomic<qint64> delivered{-1};
    std::atomic<qint64> inputMaking{-1};
    std::atomic<qint64> inputMade{-1};
    std::atomic<qint64> streamOpening{-1};
    std::atomic<qint64> streamOpen{-1};
    std::atomic<qint64> firstBuffer{-1};

    void reset() {
        for (auto* t :
             {&pressed, &delivered, &inputMaking, &inputMade, &streamOpening, &streamOpen, &firstBuffer})
            *t = -1;
    }
};

/// The production input, with the moments of its start noted.
class TimedInput final : public AudioInput {
public:
    TimedInput(std::unique_ptr<AudioInput> inner, StartTimes* times)
        : m_inner(std::move(inner))
        , m_times(times) {}
    AudioFormat format() const override { return m_inner->format(); }
    QString deviceName() const override { return m_inner->deviceName(); }
    void start(BufferHandler onBuffer, InterruptionHandler onInterrupted) override {
        StartTimes* times = m_times;
        times->streamOpening = nowNs();
        m_inner->start(
            [times, onBuffer = std::move(onBuffer)](AudioBufferPtr buffer) {
                qint64 unset = -1;
                times->firstBuffer.compare_exchange_strong(unset, nowNs());
                onBuffer(std::move(buffer));
            },
            std::move(onInterrupted));
        times->streamOpen = nowNs();
    }
    void stop() override { m_inner->stop(); }
    bool isRunning() const override { return m_inner->isRunning(); }

private:
    std::unique_ptr<AudioInput> m_inner;
    StartTimes* m_times;
};

double ms(qint64 from, qint64 to) {
    return double(to - from) / 1e6;
}

double percentile(std::vector<double> values, double p) {
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const auto index = std::size_t(std::ceil(p * double(values.size()))) - 1;
    return values[std::min(index, values.size() - 1)];
}

enum class Binding { f8, defaultAlt };

/// Where the sound comes from (see the top of the file).
enum class Source { virtualMicrophone, adjustableLatency };

QByteArray runPactl(const QStringList& arguments, bool* ok = nullptr) {
    QProcess pactl;
    pactl.start(QStringLiteral("pactl"), arguments);
    const bool done =
        pactl.waitForFinished(5000) && pactl.exitStatus() == QProcess::NormalExit && pactl.exitCode() == 0;
    if (ok)
        *ok = done;
    return pactl.readAllStandardOutput().trimmed();
}

/// While it lives, the default source is a mono source over the speaker's monitor (monitors do not
/// count as microphones), and a player feeds the speaker endless silence in real time.
class MonitorAsMicrophone {
public:
    bool start() {
        m_player.setStandardInputFile(QStringLiteral("/dev/zero"));
        m_player.start(QStringLiteral("pacat"),
                       {QStringLiteral("--playback"), QStringLiteral("--raw"),
                        QStringLiteral("--format=s16le"), QStringLiteral("--rate=48000"),
                        QStringLiteral("--channels=2"), QStringLiteral("--latency-msec=10")});
        bool ok = false;
        m_module =
            runPactl({QStringLiteral("load-module"), QStringLiteral("module-remap-source"),
                      QStringLiteral("master=quorvel_speaker.monitor"),
                      QStringLiteral("source_name=quorvel_room_microphone"), QStringLiteral("channels=1"),
                      QStringLiteral("channel_map=mono"), QStringLiteral("master_channel_map=front-left")},
                     &ok);
        if (!ok)
            m_module.clear();
        runPactl({QStringLiteral("set-default-source"), QStringLiteral("quorvel_room_microphone")}, &ok);
        return m_player.waitForStarted(5000) && !m_module.isEmpty() && ok;
    }
    ~MonitorAsMicrophone() {
        runPactl({QStringLiteral("set-default-source"), QStringLiteral("quorvel_microphone")});
        if (!m_module.isEmpty())
            runPactl({QStringLiteral("unload-module"), QString::fromLatin1(m_module)});
        m_player.kill();
        m_player.waitForFinished(5000);
    }

private:
    QProcess m_player;
    QByteArray m_module;
};

void pressToFirstBuffer(benchmark::State& benchState, Binding binding, bool withPlayer, Source source) {
    VirtualMicrophone mic;
    XKeyboard keyboard;
    if (!mic.isAvailable() || !keyboard.isValid() ||
        qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS")) {
        benchState.SkipWithError("needs the desktop session (scripts/desktop-session)");
        return;
    }
    mic.setLive(true);
    std::optional<MonitorAsMicrophone> monitor;
    if (source == Source::adjustableLatency && !monitor.emplace().start()) {
        benchState.SkipWithError("could not record the speaker's monitor");
        return;
    }

    QTemporaryDir dir;
    UserDefaults defaults(dir.filePath(QStringLiteral("Quorvel.conf")));
    defaults.setValue(SettingsKeys::transcriptionEngine, QStringLiteral("cloud"));
    AuditLogger audit(dir.filePath(QStringLiteral("audit")));
    PlatformBackends backends = PlatformBackends::forThisSession();

    StartTimes times;
    AudioRecorder recorder(
        [&times, make = backends.audioInputs] {
            times.inputMaking = nowNs();
            auto input = std::make_unique<TimedInput>(make(), &times);
            times.inputMade = nowNs();
            return input;
        },
        &Clock::system(), &audit, {dir.path(), dir.path()});

    // What comes after the start never runs here: the dictation is cancelled at the first buffer.
    const std::optional<QString> key = QStringLiteral("sk-bench");
    const auto tokens = makeTokenProvider([key] { return key; }, nullptr);
    WhisperCloudEngine::Options uploadOptions;
    uploadOptions.openAIBaseURL = QUrl(QStringLiteral("http://127.0.0.1:9/"));
    TranscriptionManager manager(std::make_shared<WhisperCloudEngine>(tokens, false, uploadOptions));
    RealtimeTranscriptionEngine realtime(tokens, false, &defaults, uploadOptions.openAIBaseURL);
    SpeechEngines speech(&manager, &realtime);
    OpenAIChatClient::Options chatOptions;
    chatOptions.openAIBaseURL = uploadOptions.openAIBaseURL;
    chatOptions.audit = &audit;
    PostProcessor postProcessor(std::make_unique<OpenAIChatClient>(tokens, false, chatOptions));
    CommandProcessor commands(std::make_unique<OpenAIChatClient>(tokens, false, chatOptions), &audit);
    FakeKeySynthesizer keys;
    FakeSelectionReader selection;
    ClipboardManager clipboard(nullptr);
    ClipboardManager selectionClipboard(nullptr);
    TextInserter inserter(&clipboard, &keys, backends.frontWindow.get(), nullptr);
    SelectedTextReader selectedText(&selectionClipboard, &selection, backends.frontWindow.get(), &keys);

    // The start's own road: listener, front application, media players, indicator.
    HotkeyManager listener(std::move(backends.eventTap));
    FocusedAppDetector detector(backends.frontWindow.get(), backends.desktopEntries.get());
    SystemAudioController media(backends.mediaPlayers.get());
    FloatingPanelController indicator;

    AppState::Services services;
    services.defaults = &defaults;
    services.audioRecorder = &recorder;
    services.hotkeyManager = &listener;
    services.textInserter = &inserter;
    services.floatingPanel = &indicator;
    services.focusedAppDetector = &detector;
    services.selectedTextReader = &selectedText;
    services.systemAudioController = &media;
    services.transcriptionManager = &speech;
    services.postProcessor = &postProcessor;
    services.commandProcessor = &commands;
    services.audit = &audit;
    services.configuredAPIKey = [key] { return key; };
    AppState state(services);

    // The controller's handler, with the moment of each push-to-talk press noted first.
    const HotkeyManager::ActionHandler controller = listener.onAction();
    listener.setOnAction([&times, controller](HotkeyAction action, HotkeyEventType type) {
        if (action == HotkeyAction::pushToTalk && type == HotkeyEventType::down)
            times.delivered = nowNs();
        controller(action, type);
    });
    HotkeyBindingStore bindings = HotkeyBindingStore::defaults();
    if (binding == Binding::f8)
        bindings.bindings[HotkeyAction::pushToTalk].configs = {
            HotkeyConfiguration{f8KeyCode, 0, QStringLiteral("F8")}};
    QSignalSpy applied(&listener, &HotkeyManager::bindingsApplied);
    listener.updateBindings(bindings);
    if (!listener.start() || !spinUntil([&] { return !applied.isEmpty(); }, 5000)) {
        benchState.SkipWithError("the shortcut listener did not start");
        return;
    }
    const char* const pttKey = binding == Binding::f8 ? "F8" : "Alt_L";

    FixtureProcess player;
    if (withPlayer) {
        if (!player.start(fixtureProgram(QStringLiteral("quorvel_test_mpris_player")),
                          {QStringLiteral("bench"), QStringLiteral("Playing")}) ||
            !player.waitForLine("READY")) {
            benchState.SkipWithError("the test media player did not start");
            return;
        }
    }
    const auto playerPlaying = [&] {
        return !withPlayer || (media.isMediaCurrentlyPlaying() &&
                               player.lastLine("STATUS").value_or("Playing") == "Playing");
    };

    // One press: the time from the key going down to the first buffer, and its steps; nothing
    // (with the reason given to the benchmark) when it failed.
    const auto pressOnce = [&]() -> bool {
        if (!spinUntil([&] { return state.recordingState() == RecordingState::idle && playerPlaying(); },
                       5000)) {
            benchState.SkipWithError(withPlayer ? "the player did not play again"
                                                : "the dictation did not end");
            return false;
        }
        spinUntil([] { return false; }, 150); // let the last dictation's work settle
        times.reset();
        times.pressed = nowNs();
        keyboard.press(pttKey);
        const bool captured = spinUntil([&] { return times.firstBuffer >= 0; }, 5000);
        state.handleHotkeyAction(HotkeyAction::cancel, HotkeyEventType::down);
        keyboard.release(pttKey);
        if (!captured)
            benchState.SkipWithError("no buffer came from the microphone");
        return captured;
    };

    // The first press after start-up is reported on its own.
    if (!pressOnce())
        return;
    const double first = ms(times.pressed, times.firstBuffer);
    std::vector<double> total, listening, controlling, device, file, stream, capture;
    for (auto _ : benchState) {
        if (!pressOnce())
            break;
        const qint64 pressed = times.pressed, delivered = times.delivered;
        total.push_back(ms(pressed, times.firstBuffer));
        listening.push_back(ms(pressed, delivered));
        controlling.push_back(ms(delivered, times.inputMaking));
        device.push_back(ms(times.inputMaking, times.inputMade));
        file.push_back(ms(times.inputMade, times.streamOpening));
        stream.push_back(ms(times.streamOpening, times.streamOpen));
        capture.push_back(ms(times.streamOpen, times.firstBuffer));
        benchState.SetIterationTime(total.back() / 1e3);
    }
    if (total.empty())
        return;
    benchState.counters["median"] = percentile(total, 0.5);
    benchState.counters["p90"] = percentile(total, 0.9);
    benchState.counters["min"] = *std::min_element(total.begin(), total.end());
    benchState.counters["max"] = *std::max_element(total.begin(), total.end());
    benchState.counters["first"] = first;
    benchState.counters["listener"] = percentile(listening, 0.5);
    benchState.counters["controller"] = percentile(controlling, 0.5);
    benchState.counters["device"] = percentile(device, 0.5);
    benchState.counters["file"] = percentile(file, 0.5);
    benchState.counters["stream"] = percentile(stream, 0.5);
    benchState.counters["capture"] = percentile(capture, 0.5);
}

BENCHMARK_CAPTURE(pressToFirstBuffer, idle, Binding::f8, false, Source::virtualMicrophone)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(25);
BENCHMARK_CAPTURE(pressToFirstBuffer, playerPlaying, Binding::f8, true, Source::virtualMicrophone)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(25);
BENCHMARK_CAPTURE(pressToFirstBuffer, adjustableLatencyIdle, Binding::f8, false, Source::adjustableLatency)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(25);
BENCHMARK_CAPTURE(pressToFirstBuffer, adjustableLatencyPlayerPlaying, Binding::f8, true,
                  Source::adjustableLatency)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(25);
BENCHMARK_CAPTURE(pressToFirstBuffer, defaultAltBinding, Binding::defaultAlt, false,
                  Source::virtualMicrophone)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(10);

} // namespace
} // namespace quorvel

int main(int argc, char** argv) {
    // Outside a desktop session the benchmarks only say so.
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ::benchmark::Initialize(&argc, argv);
    ::benchmark::RunSpecifiedBenchmarks();
    ::benchmark::Shutdown();
    return 0;
}
