/*
 * Keeps the four grant flags and their messages current, and calls the granted handler when a
 * request, recheck or poll finds its grant. The keyboard and speech checks run at once on the main
 * thread and report through the set methods, which emit a change signal only when something
 * differs. The microphone check is awaited instead: each caller parks a ResumeOnce in the shared
 * MicrophoneQuestions, and a single answering loop serves the parked callers batch by batch. Polls
 * run as spawned coroutines tied to the token of m_pollSource, while m_pollRequests lets a late
 * microphone answer see that a newer request, poll or stop came first.
 */
#include "system/PermissionsManager.h"

#include "platform/desktop/MicrophoneCheck.h"
#include "platform/desktop/SettingsOpener.h"
#include "platform/desktop/SpeechModelCheck.h"
#include "platform/x11/InputCapabilities.h"

#include "base/ResumeOnce.h"
#include "base/Sleep.h"
#include "base/Spawn.h"

#include <utility>
#include <vector>

namespace quorvel {

struct PermissionsManager::MicrophoneQuestions {
    // True from the first parked caller until the answering loop finds nobody waiting; while it is
    // true, new callers only append, and the running loop serves them in its next batch.
    bool checking = false;
    // Callers waiting for the next check to start.
    std::vector<ResumeOnce<bool>> waiting;
};

PermissionsManager::PermissionsManager(MicrophoneCheck* microphone, SpeechModelCheck* speech,
                                       InputCapabilities* input, SettingsOpener* settings, Clock* clock,
                                       Options options, QObject* parent)
    : QObject(parent)
    , m_microphone(microphone)
    , m_speech(speech)
    , m_input(input)
    , m_settings(settings)
    , m_clock(clock)
    , m_options(options)
    , m_microphoneQuestions(std::make_shared<MicrophoneQuestions>()) {}

PermissionsManager::~PermissionsManager() {
    // A poll still sleeping then finds its token cancelled and returns without calling the
    // handler.
    m_pollSource.cancel();
}

void PermissionsManager::setMicrophone(bool granted, const QString& message) {
    // Both flag and message are compared because the message properties share the granted signal:
    // granted staying false while the message goes from a server problem to empty still emits.
    if (m_microphoneGranted == granted && m_microphoneMessage == message)
        return;
    m_microphoneGranted = granted;
    m_microphoneMessage = message;
    Q_EMIT microphoneGrantedChanged(granted);
}

void PermissionsManager::setAccessibility(bool granted, const QString& message) {
    if (m_accessibilityGranted == granted && m_accessibilityMessage == message)
        return;
    m_accessibilityGranted = granted;
    m_accessibilityMessage = message;
    Q_EMIT accessibilityGrantedChanged(granted);
}

void PermissionsManager::setInputMonitoring(bool granted, const QString& message) {
    if (m_inputMonitoringGranted == granted && m_inputMonitoringMessage == message)
        return;
    m_inputMonitoringGranted = granted;
    m_inputMonitoringMessage = message;
    Q_EMIT inputMonitoringGrantedChanged(granted);
}

void PermissionsManager::setSpeechRecognition(bool granted, const QString& message) {
    if (m_speechRecognitionGranted == granted && m_speechRecognitionMessage == message)
        return;
    m_speechRecognitionGranted = granted;
    m_speechRecognitionMessage = message;
    Q_EMIT speechRecognitionGrantedChanged(granted);
}

void PermissionsManager::checkMicrophone() {
    // The task may run after the manager is deleted; the QPointer turns that into doing nothing.
    QPointer<PermissionsManager> self(this);
    spawnNow(
        [self]() -> QCoro::Task<> {
            if (self)
                co_await self->askMicrophone();
        },
        QStringLiteral("microphone check"));
}

QCoro::Task<bool> PermissionsManager::askMicrophone() {
    const std::shared_ptr<MicrophoneQuestions> questions = m_microphoneQuestions;
    ResumeOnce<bool> answer;
    // Parked before `checking` is read, so a loop already running takes this caller in a batch cut
    // after its current check ends, and the answer comes from a check started after this call.
    questions->waiting.push_back(answer);
    if (!questions->checking) {
        questions->checking = true;
        QPointer<PermissionsManager> self(this);
        // The loop holds the shared questions, not the manager, so it can still answer waiters and
        // clear `checking` if the manager goes away meanwhile.
        spawnNow([self, questions]() { return answerMicrophoneQuestions(self, questions); },
                 QStringLiteral("microphone check"));
    }
    const bool granted = co_await answer;
    co_return granted;
}

// Checks until nobody waits: each caller is answered by the first check that starts after its
// call, so a microphone plugged in just before a recheck is seen by it.
QCoro::Task<> PermissionsManager::answerMicrophoneQuestions(QPointer<PermissionsManager> self,
                                                            std::shared_ptr<MicrophoneQuestions> questions) {
    while (!questions->waiting.empty()) {
        // Emptying the list cuts the batch: with A waiting on check 1, callers B and C arriving
        // during it land in the fresh list, and check 1 answers only A. The loop then runs check 2
        // for B and C, finds the list empty and ends.
        std::vector<ResumeOnce<bool>> asking = std::exchange(questions->waiting, {});
        // When the manager is gone, has no microphone check, or the check throws, `found` keeps
        // its default value and the batch is answered with that.
        MicrophoneCheck::Answer found;
        if (self && self->m_microphone) {
            try {
                found = co_await self->m_microphone->inputDevice();
            } catch (...) {
                // A check that fails finds no microphone; its callers are answered all the same.
            }
        }
        const bool available = found.available;
        // Waiters are resolved below even without the manager, so no awaiting caller is left
        // hanging.
        if (self)
            self->setMicrophone(available, available ? QString() : found.serverProblem);
        for (ResumeOnce<bool>& answer : asking)
            answer.resolve(available);
    }
    questions->checking = false;
}

void PermissionsManager::checkAccessibility() {
    // A null capability probe counts as not available, with an empty reason.
    const InputCapabilities::Capability capability =
        m_input ? m_input->keySynthesis() : InputCapabilities::Capability{false, {}};
    setAccessibility(capability.available, capability.available ? QString() : capability.reason);
}

void PermissionsManager::checkSpeechRecognition() {
    const bool loads = m_speech && m_speech->modelLoads();
    // The problem callback is asked only when a model loads. No model gives false with an empty
    // message; a loaded model with a problem gives false with that problem; a loaded model without
    // one gives true.
    const QString problem = loads && m_speechProblem ? m_speechProblem() : QString();
    setSpeechRecognition(loads && problem.isEmpty(), problem);
}

void PermissionsManager::checkInputMonitoring() {
    const InputCapabilities::Capability capability =
        m_input ? m_input->globalKeyEvents() : InputCapabilities::Capability{false, {}};
    setInputMonitoring(capability.available, capability.available ? QString() : capability.reason);
}

void PermissionsManager::callHandler() {
    if (m_onPermissionGranted)
        m_onPermissionGranted();
}

PermissionsManager::Check PermissionsManager::microphoneCheck() {
    // Checked at each call, because a poll may invoke the check after the manager is gone.
    return [self = QPointer<PermissionsManager>(this)]() -> QCoro::Task<bool> {
        if (!self)
            co_return false;
        const bool granted = co_await self->askMicrophone();
        co_return granted;
    };
}

PermissionsManager::Check PermissionsManager::speechCheck() {
    return [self = QPointer<PermissionsManager>(this)]() -> QCoro::Task<bool> {
        if (!self)
            co_return false;
        self->checkSpeechRecognition();
        // Answers with the flag that the check just set.
        co_return self->m_speechRecognitionGranted;
    };
}

PermissionsManager::Check PermissionsManager::accessibilityPollCheck() {
    return [self = QPointer<PermissionsManager>(this)]() -> QCoro::Task<bool> {
        if (!self)
            co_return false;
        self->checkAccessibility();
        co_return self->m_accessibilityGranted;
    };
}

// The probe is a short-lived local display connection, cheap enough for the main thread.
PermissionsManager::Check PermissionsManager::inputMonitoringCheck() {
    return [self = QPointer<PermissionsManager>(this)]() -> QCoro::Task<bool> {
        if (!self)
            co_return false;
        self->checkInputMonitoring();
        co_return self->m_inputMonitoringGranted;
    };
}

void PermissionsManager::requestMicrophoneWithPolling(StillAsked stillAsked) {
    // This request gets its own number. Any later request, startPolling or stopPolling raises the
    // counter, so the comparison below then fails and this request starts no poll.
    const std::uint64_t request = ++m_pollRequests;
    QPointer<PermissionsManager> self(this);
    spawnNow(
        [self, request, stillAsked = std::move(stillAsked)]() -> QCoro::Task<> {
            if (!self)
                co_return;
            const bool granted = co_await self->askMicrophone();
            if (!self)
                co_return;
            if (granted) {
                // Granted: neither the settings page nor a poll.
                self->callHandler();
                co_return;
            }
            // Another request or poll came while the answer was out: it is what the user asked last.
            if (self->m_pollRequests != request)
                co_return;
            if (stillAsked && !stillAsked())
                co_return;
            self->openMicrophoneSettings();
            self->startPolling(self->microphoneCheck());
        },
        QStringLiteral("microphone request"));
}

void PermissionsManager::requestSpeechRecognition() {
    checkSpeechRecognition();
    if (m_speechRecognitionGranted) {
        callHandler();
        return;
    }
    startPolling(speechCheck());
}

bool PermissionsManager::promptAccessibility() {
    checkAccessibility();
    return m_accessibilityGranted;
}

void PermissionsManager::recheckAccessibility() {
    checkAccessibility();
    if (m_accessibilityGranted) {
        callHandler();
        return;
    }
    startPolling(accessibilityPollCheck());
}

void PermissionsManager::requestInputMonitoring() {
    checkInputMonitoring();
    // The settings page opens even when the grant is already there. The poll then finds the grant
    // at its first attempt, one pollInterval later, and calls the handler.
    openInputMonitoringSettings();
    startPolling(inputMonitoringCheck());
}

void PermissionsManager::recheckInputMonitoring() {
    checkInputMonitoring();
    if (m_inputMonitoringGranted) {
        callHandler();
        return;
    }
    startPolling(inputMonitoringCheck());
}

void PermissionsManager::openMicrophoneSettings() {
    if (m_settings)
        m_settings->open(SettingsOpener::Page::sound);
}

void PermissionsManager::openInputMonitoringSettings() {
    if (m_settings)
        m_settings->open(SettingsOpener::Page::keyboard);
}

void PermissionsManager::stopPolling() {
    // Raised so that a microphone request still awaiting its answer does not start a poll after
    // this stop.
    ++m_pollRequests;
    m_pollSource.cancel();
    m_polling = false;
}

void PermissionsManager::startPolling(Check check) {
    ++m_pollRequests;
    m_pollSource.cancel();
    // A fresh source gives the new poll a token that is not cancelled, while the previous poll
    // keeps its cancelled one.
    m_pollSource = CancelSource();
    m_polling = true;
    const CancelToken token = m_pollSource.token();
    QPointer<PermissionsManager> self(this);
    spawnNow(
        [self, check = std::move(check), token]() -> QCoro::Task<> {
            if (self)
                co_await self->poll(check, token);
        },
        QStringLiteral("permission poll"));
}

QCoro::Task<> PermissionsManager::poll(Check check, CancelToken token) {
    QPointer<PermissionsManager> self(this);
    // Copied before the first suspension, so the loop needs no member reads between its self
    // checks.
    Clock* clock = m_clock;
    const Options options = m_options;
    // With the defaults there are 60 checks one second apart, the first one interval after the
    // start. A maxPollAttempts of zero or less runs no check and clears m_polling at once.
    for (int attempt = 1; attempt <= options.maxPollAttempts; ++attempt) {
        co_await sleepFor(clock, options.pollInterval, token);
        // Checked after each await: a newer start or stop cancels this token, so an outdated poll
        // neither calls the handler nor clears the m_polling that the newer poll set.
        if (!self || token.isCancelled())
            co_return;
        const bool granted = co_await check();
        if (!self || token.isCancelled())
            co_return;
        if (granted) {
            m_polling = false;
            callHandler();
            co_return;
        }
    }
    // Attempts used up: the poll ends without the handler, and the flag stays as the last check
    // left it.
    m_polling = false;
}

} // namespace quorvel
