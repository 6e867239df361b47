#include "system/PermissionsManager.h"

#include "platform/desktop/MicrophoneCheck.h"
#include "platform/desktop/SettingsOpener.h"
#include "platform/desktop/SpeechModelCheck.h"
#include "platform/x11/InputCapabilities.h"

#include "base/Sleep.h"
#include "base/Spawn.h"

#include <QPointer>

namespace quorvel {

PermissionsManager::PermissionsManager(MicrophoneCheck* microphone, SpeechModelCheck* speech,
                                       InputCapabilities* input, SettingsOpener* settings, Clock* clock,
                                       Options options, QObject* parent)
    : QObject(parent)
    , m_microphone(microphone)
    , m_speech(speech)
    , m_input(input)
    , m_settings(settings)
    , m_clock(clock)
    , m_options(options) {}

PermissionsManager::~PermissionsManager() {
    m_pollSource.cancel();
}

void PermissionsManager::setMicrophoneGranted(bool granted) {
    if (m_microphoneGranted == granted)
        return;
    m_microphoneGranted = granted;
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
    setMicrophoneGranted(m_microphone && m_microphone->inputDeviceAvailable());
}

void PermissionsManager::checkAccessibility() {
    const InputCapabilities::Capability capability =
        m_input ? m_input->keySynthesis() : InputCapabilities::Capability{false, {}};
    setAccessibility(capability.available, capability.available ? QString() : capability.reason);
}

void PermissionsManager::checkSpeechRecognition() {
    const bool loads = m_speech && m_speech->modelLoads();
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
    return [self = QPointer<PermissionsManager>(this)]() -> QCoro::Task<bool> {
        if (!self)
            co_return false;
        self->checkMicrophone();
        co_return self->m_microphoneGranted;
    };
}

PermissionsManager::Check PermissionsManager::speechCheck() {
    return [self = QPointer<PermissionsManager>(this)]() -> QCoro::Task<bool> {
        if (!self)
            co_return false;
        self->checkSpeechRecognition();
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

void PermissionsManager::requestMicrophoneWithPolling() {
    checkMicrophone();
    if (m_microphoneGranted) {
        callHandler();
        return;
    }
    openMicrophoneSettings();
    startPolling(microphoneCheck());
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
    m_pollSource.cancel();
    m_polling = false;
}

void PermissionsManager::startPolling(Check check) {
    m_pollSource.cancel();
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
    Clock* clock = m_clock;
    const Options options = m_options;
    for (int attempt = 1; attempt <= options.maxPollAttempts; ++attempt) {
        co_await sleepFor(clock, options.pollInterval, token);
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
    m_polling = false;
}

} // namespace quorvel
