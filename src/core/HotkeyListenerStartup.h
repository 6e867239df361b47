#pragma once

#include "base/CancelToken.h"
#include "core/DictationServices.h"

#include <QCoro/QCoroTask>
#include <QObject>

#include <chrono>

namespace quorvel {

class DictationHost;

/// Brings the global shortcut listener up once it may run: after onboarding, with the
/// accessibility and input-monitoring grants. At set-up it applies "showInDock" and tries at
/// once, then every 2 s (10 times) and every 10 s (12 times) until the listener runs; a start
/// refused while the grants are there is retried every 2 s, 3 times, before the user is told
/// "Failed to start hotkey listener. Try restarting the app.". A newly granted permission tries
/// again. Once the listener runs, the push-to-talk shortcut of an older settings record is
/// carried into the bindings (once), the bindings are loaded, and a realtime session is opened
/// ahead of the first dictation.
///
///     HotkeyListenerStartup startup(services, retries, host);
///     startup.setup();                 // at launch
///     startup.completeOnboarding();    // from the last onboarding step
///
/// Every wait runs on the services' clock. Main thread only; owned by the controller (`host`).
class HotkeyListenerStartup : public QObject {
    Q_OBJECT
public:
    struct Retries {
        std::chrono::milliseconds fastInterval{2000};
        int fastAttempts = 10;
        std::chrono::milliseconds slowInterval{10000};
        int slowAttempts = 12;
        std::chrono::milliseconds startInterval{2000};
        int startAttempts = 3;
    };

    /// Reads the stored onboarding flag and listens for newly granted permissions.
    HotkeyListenerStartup(const DictationServices& services, Retries retries, DictationHost& host);
    ~HotkeyListenerStartup() override;

    bool isOnboardingComplete() const { return m_isOnboardingComplete; }

    /// Applies "showInDock" and, once onboarding is complete, starts the listener with its
    /// retries.
    void setup();
    /// Stores the completed onboarding, checks the permissions and runs the set-up.
    void completeOnboarding();
    /// Starts the listener when onboarding is complete and both grants are there; retries a
    /// refused start.
    void startHotkeysIfReady();
    /// Carries the push-to-talk shortcut of the first stored settings record into the bindings,
    /// once.
    void migrateHotkeyBindingsIfNeeded();

Q_SIGNALS:
    void isOnboardingCompleteChanged();

private:
    QCoro::Task<> runFastRetry();
    QCoro::Task<> runStartRetry();
    void checkPermissions();
    void afterHotkeysStarted();
    void setIsOnboardingComplete(bool complete);

    const DictationServices& m_services;
    Retries m_retries;
    DictationHost& m_host;
    Clock* m_clock;
    bool m_isOnboardingComplete = false;
    // Cancelled when the start-up goes, so its retries end with it instead of sleeping on.
    CancelSource m_lifetime;
};

} // namespace quorvel
