#pragma once

#include "base/CancelToken.h"
#include "base/Clock.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>

namespace quorvel {

class InputCapabilities;
class MicrophoneCheck;
class SettingsOpener;
class SpeechModelCheck;

/// The four grants the application needs, as flags the interface shows and the dictation
/// controller checks before it starts the shortcut listener.
///
/// On Linux a grant is what the session allows: microphone = an audio input exists; speech
/// recognition = the on-device model loads; accessibility = keys can be typed into other
/// applications (XTest); input monitoring = global key events can be watched (XInput 2.1). A
/// speech recognition also needs a model for the dictation language (`setSpeechProblem`). A
/// request that the user must answer elsewhere opens the desktop's settings page and polls once a
/// second, at most `maxPollAttempts` times; only one poll runs at a time (a new one ends the
/// previous). Whenever a request, a recheck or a poll finds its grant, `onPermissionGranted` is
/// called; the plain checks only refresh their flag.
///
/// The microphone is asked of the sound server, which may be slow or hung, so its check is
/// awaited: `checkMicrophone()` and `requestMicrophoneWithPolling()` return at once, and the
/// flag (and what the request does next) follow when the answer comes. One microphone check runs
/// at a time; the calls made while it runs share one more check after it, so no answer is older
/// than the call that asked for it.
///
/// Main thread. The collaborators must outlive the manager; `settings` may be null.
class PermissionsManager : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool microphoneGranted READ microphoneGranted NOTIFY microphoneGrantedChanged)
    Q_PROPERTY(QString microphoneMessage READ microphoneMessage NOTIFY microphoneGrantedChanged)
    Q_PROPERTY(bool accessibilityGranted READ accessibilityGranted NOTIFY accessibilityGrantedChanged)
    Q_PROPERTY(bool inputMonitoringGranted READ inputMonitoringGranted NOTIFY inputMonitoringGrantedChanged)
    Q_PROPERTY(
        bool speechRecognitionGranted READ speechRecognitionGranted NOTIFY speechRecognitionGrantedChanged)
    Q_PROPERTY(QString accessibilityMessage READ accessibilityMessage NOTIFY accessibilityGrantedChanged)
    Q_PROPERTY(
        QString inputMonitoringMessage READ inputMonitoringMessage NOTIFY inputMonitoringGrantedChanged)
    Q_PROPERTY(
        QString speechRecognitionMessage READ speechRecognitionMessage NOTIFY speechRecognitionGrantedChanged)
public:
    struct Options {
        std::chrono::milliseconds pollInterval{1000};
        int maxPollAttempts = 60;
        static Options defaults() { return {}; }
    };

    /// An asynchronous check that answers whether its grant is given now.
    using Check = std::function<QCoro::Task<bool>()>;

    PermissionsManager(MicrophoneCheck* microphone, SpeechModelCheck* speech, InputCapabilities* input,
                       SettingsOpener* settings, Clock* clock = &Clock::system(),
                       Options options = Options::defaults(), QObject* parent = nullptr);
    ~PermissionsManager() override;

    bool microphoneGranted() const { return m_microphoneGranted; }
    bool accessibilityGranted() const { return m_accessibilityGranted; }
    bool inputMonitoringGranted() const { return m_inputMonitoringGranted; }
    bool speechRecognitionGranted() const { return m_speechRecognitionGranted; }
    /// Why the microphone is not granted when the sound server is to blame (not running, hung),
    /// naming it; empty when granted or when the server answered without a microphone.
    QString microphoneMessage() const { return m_microphoneMessage; }
    /// Why accessibility is not granted (a Wayland session, no XTest...); empty when granted.
    QString accessibilityMessage() const { return m_accessibilityMessage; }
    /// Why input monitoring is not granted; empty when granted.
    QString inputMonitoringMessage() const { return m_inputMonitoringMessage; }
    /// Why speech recognition is not granted when the model check can say more than "no model
    /// loads" (no installed model serves the dictation language); empty otherwise.
    QString speechRecognitionMessage() const { return m_speechRecognitionMessage; }

    /// Names what keeps on-device recognition from serving the user now (the dictation language
    /// has no model), or gives an empty text; asked at each speech recognition check.
    using SpeechProblem = std::function<QString()>;
    void setSpeechProblem(SpeechProblem problem) { m_speechProblem = std::move(problem); }

    void setOnPermissionGranted(std::function<void()> handler) { m_onPermissionGranted = std::move(handler); }

    /// Asks again whether a microphone is there; `microphoneGranted` follows with the answer.
    void checkMicrophone();
    void checkAccessibility();
    void checkSpeechRecognition();
    void checkInputMonitoring();

    /// Tells whether whoever asked still waits for the answer (its page is still there).
    using StillAsked = std::function<bool()>;
    /// Once the check answers: granted, the handler; otherwise opens the sound settings and polls,
    /// unless a newer request or poll came meanwhile, or `stillAsked` says that the page that
    /// asked is gone: a settings window must not open over whatever the user went on to.
    void requestMicrophoneWithPolling(StillAsked stillAsked = {});
    /// Granted: flag and handler at once. Otherwise polls (the model may be being installed);
    /// there is no settings page for it.
    void requestSpeechRecognition();
    /// X11 has no prompt to show: checks and answers the flag.
    bool promptAccessibility();
    /// Granted: handler. Otherwise polls with `accessibilityPollCheck()`.
    void recheckAccessibility();
    /// Opens the keyboard settings and polls.
    void requestInputMonitoring();
    /// Granted: handler. Otherwise polls.
    void recheckInputMonitoring();

    /// Cancels the running poll, then runs `check` every `pollInterval` until it answers true
    /// (the handler is then called) or `maxPollAttempts` checks have failed.
    void startPolling(Check check);
    /// Ends the running poll, if any, without calling the handler.
    void stopPolling();
    bool isPolling() const { return m_polling; }

    Check accessibilityPollCheck();

    void openMicrophoneSettings();
    void openInputMonitoringSettings();

Q_SIGNALS:
    void microphoneGrantedChanged(bool granted);
    void accessibilityGrantedChanged(bool granted);
    void inputMonitoringGrantedChanged(bool granted);
    void speechRecognitionGrantedChanged(bool granted);

private:
    struct MicrophoneQuestions;

    QCoro::Task<> poll(Check check, CancelToken token);
    /// Sets `microphoneGranted` from a microphone check that starts no earlier than this call, and
    /// answers with it.
    QCoro::Task<bool> askMicrophone();
    static QCoro::Task<> answerMicrophoneQuestions(QPointer<PermissionsManager> self,
                                                   std::shared_ptr<MicrophoneQuestions> questions);
    void callHandler();
    Check microphoneCheck();
    Check speechCheck();
    Check inputMonitoringCheck();

    void setMicrophone(bool granted, const QString& message);
    void setAccessibility(bool granted, const QString& message);
    void setInputMonitoring(bool granted, const QString& message);
    void setSpeechRecognition(bool granted, const QString& message);

    MicrophoneCheck* m_microphone;
    SpeechModelCheck* m_speech;
    InputCapabilities* m_input;
    SettingsOpener* m_settings;
    Clock* m_clock;
    Options m_options;

    bool m_microphoneGranted = false;
    bool m_accessibilityGranted = false;
    bool m_inputMonitoringGranted = false;
    bool m_speechRecognitionGranted = false;
    QString m_microphoneMessage;
    QString m_accessibilityMessage;
    QString m_inputMonitoringMessage;
    QString m_speechRecognitionMessage;
    SpeechProblem m_speechProblem;
    std::function<void()> m_onPermissionGranted;
    CancelSource m_pollSource;
    bool m_polling = false;
    // Shared with the microphone check in flight, which may end after the manager.
    std::shared_ptr<MicrophoneQuestions> m_microphoneQuestions;
    // Counts what may start a poll (requests, polls, stops): a microphone request whose answer
    // comes after something newer leaves the poll to that.
    std::uint64_t m_pollRequests = 0;
};

} // namespace quorvel
