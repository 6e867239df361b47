#pragma once

#include "base/Clock.h"
#include "base/Diagnostics.h"
#include "cleanup/OpenAIChatClient.h"
#include "core/AppState.h"
#include "models/ModelContainer.h"
#include "platform/UserDefaults.h"
#include "platform/audio/AudioInput.h"
#include "privacy/AuditLogger.h"
#include "speech/audio/AudioRecorder.h"
#include "speech/audio/VoiceActivityDetector.h"
#include "support/FakeCloud.h"
#include "support/VirtualClock.h"
#include "system/ClipboardManager.h"
#include "system/FocusedAppDetector.h"
#include "system/SelectedTextReader.h"
#include "system/SystemAudioController.h"
#include "system/TextInserter.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QTest>

#include <chrono>
#include <functional>
#include <iostream>
#include <memory>

// The parts the dictation fixtures share. The templates take a fixture with the members of the
// same names (m_dir, lines, defaults, audit, container, microphone, recorder, the fake desktop and
// the services built over it) and fill them in the same way for both.
namespace quorvel::test {

/// A recorder on `microphone` with its recordings in the fixture's private folder (made by
/// `openDictationServices`), on `time`; it opens each input on a worker thread, as the
/// application does, or within the start.
template <typename Fixture>
std::unique_ptr<AudioRecorder> makeDictationRecorder(Fixture& f, Clock* time, AudioInputFactory microphone,
                                                     bool openOnWorkerThread) {
    AudioRecorderOptions options;
    options.openOnWorkerThread = openOnWorkerThread;
    return std::make_unique<AudioRecorder>(
        std::move(microphone), time, f.audit.get(),
        RecordingsFolder::Locations{f.m_dir.filePath(QStringLiteral("run")), f.m_dir.path()}, options);
}

/// Opens the settings, the audit log and the store in the fixture's private folder, the recorder
/// on `microphone` (opened within each start for a fake one, on a worker thread for the session's
/// sound server), and the desktop side: clipboards, inserter, front-window detector, selection
/// reader, media control and voice activity detector, all on `time`.
template <typename Fixture>
void openDictationServices(Fixture& f, Clock* time, AudioInputFactory microphone,
                           bool openOnWorkerThread = false) {
    f.defaults = std::make_unique<UserDefaults>(f.m_dir.filePath(QStringLiteral("Quorvel.conf")));
    f.audit = std::make_unique<AuditLogger>(f.m_dir.filePath(QStringLiteral("audit")), time);
    ModelContainer::Options storeOptions;
    storeOptions.storeFilePath = f.m_dir.filePath(QStringLiteral("Quorvel.store"));
    storeOptions.clock = time;
    f.container = ModelContainer::open(storeOptions);

    f.microphone->format = {48000, 1};
    QDir().mkpath(f.m_dir.filePath(QStringLiteral("run")));
    QFile::setPermissions(f.m_dir.filePath(QStringLiteral("run")),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    f.recorder = makeDictationRecorder(f, time, std::move(microphone), openOnWorkerThread);
    f.clipboard = std::make_unique<ClipboardManager>(nullptr);
    f.selectionClipboard = std::make_unique<ClipboardManager>(nullptr);
    f.inserter = std::make_unique<TextInserter>(f.clipboard.get(), &f.keys, &f.front, nullptr, time);
    f.detector = std::make_unique<FocusedAppDetector>(&f.front, nullptr);
    f.selectedText = std::make_unique<SelectedTextReader>(f.selectionClipboard.get(), &f.selection, &f.front,
                                                          &f.keys, time);
    f.media = std::make_unique<SystemAudioController>(&f.players);
    f.vad = std::make_unique<VoiceActivityDetector>(time);
}

/// The controller's services over the fixture's parts; the caller adds what only it has.
template <typename Fixture>
AppState::Services dictationServices(Fixture& f, Clock* time, AudioInputFactory inputProbe) {
    AppState::Services s;
    s.defaults = f.defaults.get();
    s.clock = time;
    s.audioRecorder = f.recorder.get();
    s.inputProbe = std::move(inputProbe);
    s.textInserter = f.inserter.get();
    s.floatingPanel = &f.indicator;
    s.focusedAppDetector = f.detector.get();
    s.selectedTextReader = f.selectedText.get();
    s.systemAudioController = f.media.get();
    s.voiceActivityDetector = f.vad.get();
    s.transcriptionManager = f.speech.get();
    s.postProcessor = f.postProcessor.get();
    s.commandProcessor = f.commands.get();
    s.audit = f.audit.get();
    s.configuredAPIKey = [&f] { return f.apiKey; };
    s.userInputCount = [&f] { return f.userInput.count; };
    s.syncUserInput = [&f](std::function<void(quint64)> answer) { answer(f.userInput.count); };
    s.inputHold = &f.userInput;
    return s;
}

/// Chat client options against FakeCloud.
inline OpenAIChatClient::Options fakeCloudChatOptions(const FakeCloud& cloud, Clock* time,
                                                      AuditLogger* audit) {
    OpenAIChatClient::Options o;
    o.openAIBaseURL = cloud.url(QStringLiteral("/"));
    o.clock = time;
    o.audit = audit;
    return o;
}

/// A chat completion whose one choice says `content`.
inline FakeAnswer chatCompletion(const QString& content) {
    const QJsonObject body{{QStringLiteral("choices"),
                            QJsonArray{QJsonObject{{QStringLiteral("message"),
                                                    QJsonObject{{QStringLiteral("content"), content}}}}}}};
    return FakeAnswer::json(200, body);
}

inline qsizetype chatCompletionRequests(const FakeCloud& cloud) {
    return cloud.requestsTo("POST", QStringLiteral("/v1/chat/completions")).size();
}

/// Lets the event loop, the network and the virtual clock run (10 ms steps) until `done` holds
/// or `limit` of virtual time has passed.
inline bool driveClockUntil(VirtualClock& clock, const std::function<bool()>& done,
                            std::chrono::milliseconds limit) {
    for (auto passed = std::chrono::milliseconds(0); passed <= limit;
         passed += std::chrono::milliseconds(10)) {
        // A real millisecond for the network, which Qt runs on a thread of its own.
        QTest::qWait(1);
        VirtualClock::settle();
        if (done())
            return true;
        clock.advance(std::chrono::milliseconds(10));
    }
    return done();
}

inline int countLinesStartingWith(const QStringList& lines, const QString& prefix) {
    int n = 0;
    for (const QString& line : lines)
        n += line.startsWith(prefix) ? 1 : 0;
    return n;
}

/// The diagnostics lines of a failed test, for its report.
inline void printDiagnostics(const QStringList& lines) {
    for (const QString& line : lines)
        std::cerr << "  | " << line.toStdString() << "\n";
}

} // namespace quorvel::test
