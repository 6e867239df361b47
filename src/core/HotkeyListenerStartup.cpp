/*
 * Brings the global shortcut listener up only after onboarding is complete and both the
 * accessibility and input-monitoring grants are present. Once it runs, an older stored shortcut is
 * carried into the bindings, the bindings are loaded, and the host is asked to pre-warm. `setup`
 * applies the dock policy and the hands-free migration, then tries once and spawns `runFastRetry`.
 * Every attempt, including those from the permission callback and `completeOnboarding`, goes
 * through `startHotkeysIfReady`, which hands a start refused despite the grants to
 * `runStartRetry`. The retry coroutines hold a QPointer and a token from `m_lifetime`, so
 * destruction ends their sleeps.
 */
#include "core/HotkeyListenerStartup.h"

#include "base/Diagnostics.h"
#include "base/Sleep.h"
#include "base/Spawn.h"
#include "core/DictationHost.h"
#include "models/AppSettingsRepository.h"
#include "models/ModelContainer.h"
#include "platform/SettingsKeys.h"
#include "platform/UserDefaults.h"
#include "system/HotkeyBindingStore.h"
#include "system/HotkeyManager.h"
#include "system/PermissionsManager.h"

#include <QPointer>

namespace quorvel {

namespace {

// Spells a bool as "true" or "false" for the diagnostic lines.
QString flag(bool value) {
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

} // namespace

// The onboarding flag is read from defaults only here. After that it changes only through
// `setIsOnboardingComplete`.
HotkeyListenerStartup::HotkeyListenerStartup(const DictationServices& services, Retries retries,
                                             DictationHost& host)
    : m_services(services)
    , m_retries(retries)
    , m_host(host)
    , m_clock(&services.clockOrSystem())
    , m_isOnboardingComplete(services.defaults->boolValue(SettingsKeys::isOnboardingComplete)) {
    if (m_services.permissionsManager) {
        // The callback checks that this object still exists before calling into it.
        QPointer<HotkeyListenerStartup> self(this);
        m_services.permissionsManager->setOnPermissionGranted([self] {
            if (self)
                self->startHotkeysIfReady();
        });
    }
}

HotkeyListenerStartup::~HotkeyListenerStartup() {
    // Cancelling makes pending sleeps report false, so the retry loops return without touching
    // members. Clearing the callback stops later grants from reaching this object.
    m_lifetime.cancel();
    if (m_services.permissionsManager)
        m_services.permissionsManager->setOnPermissionGranted({});
}

void HotkeyListenerStartup::setup() {
    Diagnostics::line(QStringLiteral("[AppState] setup() — isOnboardingComplete=") +
                      flag(m_isOnboardingComplete));
    // The activation policy is optional. Without it, the dock preference is not applied.
    if (m_services.applyActivationPolicy)
        m_services.applyActivationPolicy(m_services.defaults->boolValue(SettingsKeys::showInDock));
    // Before anything shows or grabs the bindings.
    HotkeyBindingStore::migrateHandsFreeDefaultIfNeeded(*m_services.defaults);
    // Before onboarding, only the dock policy and the migration run. `completeOnboarding` calls
    // `setup` again once the flag is set.
    if (!m_isOnboardingComplete)
        return;
    // One immediate attempt. The fast retry then catches grants that arrive without the permission
    // callback firing.
    startHotkeysIfReady();
    QPointer<HotkeyListenerStartup> self(this);
    spawnNow(
        [self]() -> QCoro::Task<> {
            if (self)
                co_await self->runFastRetry();
        },
        QStringLiteral("AppState fast retry"));
}

// Clock, retries and token are copied first because this object may be gone after any wait, so
// members are reached only through `self`. With the defaults, the loops make 10 tries 2 s apart
// and then 12 tries 10 s apart, about 140 s in all. They stop as soon as the manager reports
// enabled.
QCoro::Task<> HotkeyListenerStartup::runFastRetry() {
    QPointer<HotkeyListenerStartup> self(this);
    Clock* clock = m_clock;
    const Retries retries = m_retries;
    const CancelToken lifetime = m_lifetime.token();
    for (int attempt = 1; attempt <= retries.fastAttempts; ++attempt) {
        const bool waited = co_await sleepFor(clock, retries.fastInterval, lifetime);
        if (!waited || !self || !self->m_services.hotkeyManager)
            co_return;
        // This check sees the result of the previous attempt. So attempt 1 means the listener was
        // already running 2 s after `setup`.
        if (self->m_services.hotkeyManager->isEnabled()) {
            Diagnostics::line(
                QStringLiteral("[AppState] Hotkeys started on fast-retry attempt %1").arg(attempt));
            co_return;
        }
        self->startHotkeysIfReady();
    }
    for (int attempt = 1; attempt <= retries.slowAttempts; ++attempt) {
        const bool waited = co_await sleepFor(clock, retries.slowInterval, lifetime);
        if (!waited || !self || !self->m_services.hotkeyManager ||
            self->m_services.hotkeyManager->isEnabled())
            co_return;
        self->startHotkeysIfReady();
    }
}

// The flag is set in memory before `setup` runs, otherwise `setup` would return at its onboarding
// check. It is also persisted, and the saved onboarding step is dropped.
void HotkeyListenerStartup::completeOnboarding() {
    Diagnostics::line(QStringLiteral("[AppState] completeOnboarding() called"));
    setIsOnboardingComplete(true);
    UserDefaults& defaults = *m_services.defaults;
    defaults.setValue(SettingsKeys::isOnboardingComplete, true);
    defaults.remove(SettingsKeys::onboardingStep);
    defaults.sync();
    checkPermissions();
    if (PermissionsManager* permissions = m_services.permissionsManager) {
        Diagnostics::line(QStringLiteral("[AppState] Permissions: mic=") +
                          flag(permissions->microphoneGranted()) + QStringLiteral(" a11y=") +
                          flag(permissions->accessibilityGranted()) + QStringLiteral(" input=") +
                          flag(permissions->inputMonitoringGranted()));
    }
    // The flag is now true, so this attempts a start and spawns the fast retry.
    setup();
}

// Refreshes all four grants. Does nothing when there is no permissions manager.
void HotkeyListenerStartup::checkPermissions() {
    if (PermissionsManager* permissions = m_services.permissionsManager) {
        permissions->checkMicrophone();
        permissions->checkAccessibility();
        permissions->checkInputMonitoring();
        permissions->checkSpeechRecognition();
    }
}

void HotkeyListenerStartup::startHotkeysIfReady() {
    if (!m_isOnboardingComplete) {
        Diagnostics::line(
            QStringLiteral("[AppState] startHotkeysIfReady() — skipped, onboarding not complete"));
        return;
    }
    // Grants are refreshed on every call, so a grant given outside the app is seen by the next
    // attempt.
    checkPermissions();
    PermissionsManager* permissions = m_services.permissionsManager;
    const bool accessibility = permissions && permissions->accessibilityGranted();
    const bool inputMonitoring = permissions && permissions->inputMonitoringGranted();
    Diagnostics::line(QStringLiteral("[AppState] startHotkeysIfReady() — accessibilityGranted=") +
                      flag(accessibility) + QStringLiteral(" inputMonitoringGranted=") +
                      flag(inputMonitoring));
    // Both grants are required, and a missing permissions manager counts as neither granted.
    if (!accessibility || !inputMonitoring) {
        Diagnostics::line(QStringLiteral("[AppState] startHotkeysIfReady() — waiting for permissions."));
        return;
    }
    HotkeyManager* hotkeys = m_services.hotkeyManager;
    if (!hotkeys)
        return;
    // Keeps repeated calls from the callback and the retry loops from starting the listener twice.
    if (hotkeys->isEnabled()) {
        Diagnostics::line(
            QStringLiteral("[AppState] startHotkeysIfReady() — hotkeys already running, nothing to do."));
        return;
    }
    const bool started = hotkeys->start();
    Diagnostics::line(QStringLiteral("[AppState] startHotkeysIfReady() — hotkeyManager.start() returned ") +
                      flag(started));
    if (started) {
        afterHotkeysStarted();
        return;
    }
    // The grants are there but the start was refused: the start retry takes over.
    QPointer<HotkeyListenerStartup> self(this);
    spawnNow(
        [self]() -> QCoro::Task<> {
            if (self)
                co_await self->runStartRetry();
        },
        QStringLiteral("AppState start retry"));
}

// With the defaults, each round waits 2 s and then tries again, for 3 tries. It returns quietly if
// the listener became enabled elsewhere, a grant is gone, or this object was destroyed.
QCoro::Task<> HotkeyListenerStartup::runStartRetry() {
    QPointer<HotkeyListenerStartup> self(this);
    Clock* clock = m_clock;
    const Retries retries = m_retries;
    const CancelToken lifetime = m_lifetime.token();
    for (int attempt = 1;; ++attempt) {
        const bool waited = co_await sleepFor(clock, retries.startInterval, lifetime);
        if (!waited || !self || !self->m_services.hotkeyManager ||
            self->m_services.hotkeyManager->isEnabled())
            co_return;
        self->checkPermissions();
        PermissionsManager* permissions = self->m_services.permissionsManager;
        if (!permissions || !permissions->accessibilityGranted() || !permissions->inputMonitoringGranted())
            co_return;
        const bool started = self->m_services.hotkeyManager->start();
        Diagnostics::line(
            QStringLiteral("[AppState] startHotkeysIfReady() retry %1 — returned ").arg(attempt) +
            flag(started));
        if (started) {
            self->afterHotkeysStarted();
            co_return;
        }
        // Checked only after a failed start, so exactly `startAttempts` starts are made before the
        // error reaches the host.
        if (attempt >= retries.startAttempts) {
            self->m_host.reportError(
                QStringLiteral("Failed to start hotkey listener. Try restarting the app."));
            co_return;
        }
    }
}

// Migration runs before loading, so the loaded bindings include any carried-over shortcut.
void HotkeyListenerStartup::afterHotkeysStarted() {
    migrateHotkeyBindingsIfNeeded();
    m_services.hotkeyManager->updateBindings(HotkeyBindingStore::load(*m_services.defaults));
    m_host.schedulePreWarm();
}

// The migrated flag is set even when there are no records or the stored shortcut is the untouched
// default. It is not set when the host has no model container, so a later start tries again.
void HotkeyListenerStartup::migrateHotkeyBindingsIfNeeded() {
    UserDefaults& defaults = *m_services.defaults;
    if (defaults.boolValue(SettingsKeys::hotkeyBindingsMigrated))
        return;
    ModelContainer* container = m_host.modelContainer();
    if (!container)
        return;
    const QList<AppSettings> records = container->appSettings().fetchAll();
    if (!records.isEmpty()) {
        const qint64 keyCode = records.first().hotkeyKeyCode;
        // Modifiers are compared as raw bits.
        const auto modifiers = static_cast<std::uint64_t>(records.first().hotkeyModifiers);
        // Option with D was the earlier design's untouched default: nothing to carry over.
        const bool untouchedDefault = keyCode == 2 && modifiers == 0x80000;
        if (!untouchedDefault) {
            // Loads the current store and replaces only the push-to-talk binding, so other actions
            // keep their bindings.
            HotkeyBindingStore store = HotkeyBindingStore::load(defaults);
            HotkeyBinding binding;
            binding.action = HotkeyAction::pushToTalk;
            binding.isEnabled = true;
            binding.configs = {HotkeyConfiguration{keyCode, modifiers,
                                                   HotkeyConfiguration::displayString(keyCode, modifiers)}};
            store.bindings[HotkeyAction::pushToTalk] = binding;
            store.save(defaults);
        }
    }
    defaults.setValue(SettingsKeys::hotkeyBindingsMigrated, true);
}

// Emits only on a real change.
void HotkeyListenerStartup::setIsOnboardingComplete(bool complete) {
    if (m_isOnboardingComplete == complete)
        return;
    m_isOnboardingComplete = complete;
    Q_EMIT isOnboardingCompleteChanged();
}

} // namespace quorvel
