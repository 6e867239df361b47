// The first-run wizard: each of its twelve steps, and the four permission pages once granted and
// once not (the two X11 grants as a Wayland session refuses them).
#include "SnapshotContext.h"
#include "SnapshotRegistry.h"

#include "platform/SettingsKeys.h"
#include "platform/UserDefaults.h"
#include "platform/desktop/MicrophoneCheck.h"
#include "platform/desktop/SettingsOpener.h"
#include "platform/desktop/SpeechModelCheck.h"
#include "platform/x11/InputCapabilities.h"
#include "system/HotkeyBindingStore.h"
#include "system/PermissionsManager.h"
#include "ui/shell/HotkeySettingsModel.h"
#include "ui/shell/OnboardingShortcutPage.h"
#include "ui/shell/OnboardingView.h"

using namespace quorvel;
using namespace quorvel::snapshots;

namespace {

// Every wizard snapshot renders at this one window size.
const QSize windowSize(900, 700);

/// The session's answers: a Wayland session refuses the two X11 grants with its reasons.
struct SnapshotSession final : MicrophoneCheck, SpeechModelCheck, InputCapabilities, SettingsOpener {
    // By default the session grants everything. Each flag answers one check: microphone, speech
    // model, key synthesis and global key events.
    explicit SnapshotSession(bool microphone = true, bool speech = true, bool keys = true,
                             bool globalKeys = true)
        : microphone(microphone)
        , speech(speech)
        , keys(keys)
        , globalKeys(globalKeys) {}
    bool microphone;
    bool speech;
    bool keys;
    bool globalKeys;
    /// Set: the sound server failed, in these words.
    QString serverProblem;
    QCoro::Task<bool> inputDeviceAvailable() override { co_return microphone; }
    // The availability is paired with serverProblem, which stays empty unless a snapshot sets it.
    QCoro::Task<Answer> inputDevice() override { co_return Answer{microphone, serverProblem}; }
    bool modelLoads() override { return speech; }
    // When refused, the reason text returned here is what the accessibility page shows.
    Capability keySynthesis() override {
        if (keys)
            return {true, {}};
        return {false, QStringLiteral("Typing into other applications needs an X11 session: this Wayland "
                                      "session does not let applications type keys into other windows.")};
    }
    Capability globalKeyEvents() override {
        if (globalKeys)
            return {true, {}};
        return {false,
                QStringLiteral("Global shortcuts need an X11 session: this Wayland session does not let "
                               "applications watch the keyboard.")};
    }
    // Always answers false, so no settings page is opened from a snapshot.
    bool open(Page) override { return false; }
};

/// The session and the permissions manager over it, kept as long as the wizard that shows them.
struct SnapshotPermissions : QObject {
    // The session is declared before the manager, so it is built before the manager receives its
    // address in four roles, and destroyed after the manager.
    SnapshotSession session;
    PermissionsManager manager;
    SnapshotPermissions(SnapshotSession answers, Clock& clock)
        : session(answers)
        , manager(&session, &session, &session, &session, &clock) {}
};

// This refuses all four checks, with no server problem text.
SnapshotSession grantingNothing() {
    return SnapshotSession(false, false, false, false);
}

/// The wizard on `step`; it checks the grants itself as its pages come on screen.
std::unique_ptr<QWidget> wizard(SnapshotContext& context, int step,
                                SnapshotSession answers = SnapshotSession()) {
    // The step must be written to settings before the view is built, because the view reads it to
    // choose the page it opens on.
    context.defaults().setValue(SettingsKeys::onboardingStep, step);
    // Created without a parent and then reparented to the view, the manager lives exactly as long
    // as the wizard and is deleted with it.
    auto* permissions = new SnapshotPermissions(answers, context.clock());
    auto view = std::make_unique<OnboardingView>(
        OnboardingView::Services{&context.defaults(), &permissions->manager, [] {}});
    permissions->setParent(view.get());
    return view;
}

/// The same on a Wayland session, which changes what the X11 grants' pages say.
std::unique_ptr<QWidget> waylandWizard(SnapshotContext& context, int step) {
    // The variable is set only while the wizard is constructed. Unsetting it afterwards keeps the
    // later snapshots in this same process from seeing a Wayland session.
    qputenv("XDG_SESSION_TYPE", "wayland");
    // Refusing everything makes both X11 grants fail, with the Wayland reasons.
    auto view = wizard(context, step, grantingNothing());
    qunsetenv("XDG_SESSION_TYPE");
    return view;
}

} // namespace

QUORVEL_SNAPSHOT("onboarding-00-welcome", windowSize) {
    return wizard(context, 0);
}
// This uses settings that cannot be saved and no permissions manager. No step is written, so the
// view opens on whatever step it takes from empty settings.
QUORVEL_SNAPSHOT("onboarding-00-settings-not-saved", windowSize) {
    auto view = std::make_unique<OnboardingView>(
        OnboardingView::Services{&context.unsavedDefaults(), nullptr, [] {}});
    return view;
}
QUORVEL_SNAPSHOT("onboarding-01-microphone-granted", windowSize) {
    return wizard(context, 1);
}
QUORVEL_SNAPSHOT("onboarding-01-microphone-missing", windowSize) {
    return wizard(context, 1, grantingNothing());
}
QUORVEL_SNAPSHOT("onboarding-01-microphone-sound-server-hung", windowSize) {
    // Starting from a session that refuses everything, the added server text makes the microphone
    // page show the failure rather than a plain refusal.
    SnapshotSession hung = grantingNothing();
    hung.serverProblem =
        QStringLiteral("Could not connect to the sound server (PulseAudio): no answer within 2000 ms.");
    return wizard(context, 1, hung);
}
QUORVEL_SNAPSHOT("onboarding-02-speech-granted", windowSize) {
    return wizard(context, 2);
}
QUORVEL_SNAPSHOT("onboarding-02-speech-missing", windowSize) {
    return wizard(context, 2, grantingNothing());
}
QUORVEL_SNAPSHOT("onboarding-03-accessibility-granted", windowSize) {
    return wizard(context, 3);
}
QUORVEL_SNAPSHOT("onboarding-03-accessibility-wayland", windowSize) {
    return waylandWizard(context, 3);
}
QUORVEL_SNAPSHOT("onboarding-04-input-monitoring-granted", windowSize) {
    return wizard(context, 4);
}
QUORVEL_SNAPSHOT("onboarding-04-input-monitoring-wayland", windowSize) {
    return waylandWizard(context, 4);
}
QUORVEL_SNAPSHOT("onboarding-05-ready", windowSize) {
    return wizard(context, 5);
}
QUORVEL_SNAPSHOT("onboarding-05-ready-partly-granted", windowSize) {
    // Microphone and key synthesis are granted, while the speech model and global key events are
    // refused.
    return wizard(context, 5, SnapshotSession(true, false, true, false));
}
QUORVEL_SNAPSHOT("onboarding-06-how-to-use", windowSize) {
    return wizard(context, 6);
}
QUORVEL_SNAPSHOT("onboarding-07-push-to-talk", windowSize) {
    return wizard(context, 7);
}
// Another program holds the push-to-talk shortcut: its page says so under the pill.
QUORVEL_SNAPSHOT("onboarding-07-push-to-talk-taken", windowSize) {
    // The wizard is built on step 7 first, and then the push-to-talk page is told that the first
    // default push-to-talk shortcut is taken. The casts rely on the wizard being an OnboardingView
    // and that page being an OnboardingShortcutPage.
    auto view = wizard(context, 7);
    auto* wizardView = static_cast<OnboardingView*>(view.get());
    const HotkeyConfiguration pushToTalk =
        HotkeyBindingStore::defaults().bindings.at(HotkeyAction::pushToTalk).configs.first();
    static_cast<OnboardingShortcutPage*>(wizardView->page(OnboardingStep::pushToTalk))
        ->setTakenLine(HotkeySettingsModel::takenLine(HotkeyAction::pushToTalk, pushToTalk));
    return view;
}
QUORVEL_SNAPSHOT("onboarding-08-hands-free", windowSize) {
    return wizard(context, 8);
}
QUORVEL_SNAPSHOT("onboarding-09-processing-explainer", windowSize) {
    return wizard(context, 9);
}
QUORVEL_SNAPSHOT("onboarding-10-privacy-tip", windowSize) {
    return wizard(context, 10);
}
QUORVEL_SNAPSHOT("onboarding-11-accessing-app", windowSize) {
    return wizard(context, 11);
}
