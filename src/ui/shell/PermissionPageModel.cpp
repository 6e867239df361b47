/*
 * Gives each of the four permission steps its symbol name, colour, texts and button title, and
 * turns a grant flag plus a reason into a Status. In every switch, any step other than microphone,
 * speech recognition or accessibility gets the input-monitoring answer. The Wayland flag is fixed
 * at construction, so status() never reads the environment itself.
 */
#include "ui/shell/PermissionPageModel.h"

#include <QtGlobal>

namespace quorvel {

PermissionPageModel::PermissionPageModel(OnboardingStep step, std::optional<bool> waylandSession)
    : m_step(step)
    , m_wayland(waylandSession.value_or(isWaylandSessionFromEnvironment())) {}

bool PermissionPageModel::isPermissionStep(OnboardingStep step) {
    return step == OnboardingStep::microphone || step == OnboardingStep::speechRecognition ||
           step == OnboardingStep::accessibility || step == OnboardingStep::inputMonitoring;
}

bool PermissionPageModel::isWaylandSessionFromEnvironment() {
    // The match ignores case, so "Wayland" also counts. An unset variable reads as an empty string
    // and so means not Wayland.
    return qEnvironmentVariable("XDG_SESSION_TYPE").compare(QLatin1String("wayland"), Qt::CaseInsensitive) ==
           0;
}

QString PermissionPageModel::symbol() const {
    switch (m_step) {
    case OnboardingStep::microphone:
        return QStringLiteral("mic.fill");
    case OnboardingStep::speechRecognition:
        return QStringLiteral("waveform.badge.mic");
    case OnboardingStep::accessibility:
        return QStringLiteral("hand.raised.fill");
    default:
        return QStringLiteral("keyboard.fill");
    }
}

PermissionPageModel::SymbolColor PermissionPageModel::symbolColor() const {
    switch (m_step) {
    case OnboardingStep::microphone:
        return SymbolColor::blue;
    case OnboardingStep::speechRecognition:
        return SymbolColor::teal;
    case OnboardingStep::accessibility:
        return SymbolColor::orange;
    default:
        return SymbolColor::purple;
    }
}

QString PermissionPageModel::title() const {
    switch (m_step) {
    case OnboardingStep::microphone:
        return QStringLiteral("Microphone Access");
    case OnboardingStep::speechRecognition:
        return QStringLiteral("Offline Speech Recognition");
    case OnboardingStep::accessibility:
        return QStringLiteral("Accessibility Access");
    default:
        return QStringLiteral("Input Monitoring");
    }
}

QString PermissionPageModel::explanation() const {
    switch (m_step) {
    case OnboardingStep::microphone:
        return QStringLiteral("Quorvel needs access to your microphone to transcribe your speech.");
    case OnboardingStep::speechRecognition:
        return QStringLiteral("Enable on-device speech recognition for private,\n"
                              "offline transcription — no data leaves this computer.");
    case OnboardingStep::accessibility:
        return QStringLiteral("Required to paste transcribed text into other apps.\n"
                              "An X11 session allows this without any setting.");
    default:
        return QStringLiteral("Required for the global hotkey to work.\n"
                              "An X11 session allows this without any setting.");
    }
}

QString PermissionPageModel::actionTitle() const {
    switch (m_step) {
    case OnboardingStep::microphone:
        return QStringLiteral("Grant Microphone Access");
    case OnboardingStep::speechRecognition:
        return QStringLiteral("Enable Speech Recognition");
    default:
        // There is no settings page that grants these two: the button checks the session again.
        return QStringLiteral("Check Access");
    }
}

// The microphone and the two X11 grants explain a refusal. The speech step never does.
bool PermissionPageModel::explainsRefusal() const {
    return m_step == OnboardingStep::microphone || needsX11();
}

bool PermissionPageModel::needsX11() const {
    return m_step == OnboardingStep::accessibility || m_step == OnboardingStep::inputMonitoring;
}

QString PermissionPageModel::x11SessionAdvice() {
    return QStringLiteral("To use it, sign out and choose an X11 (Xorg) session on the login screen.");
}

// Worked cases: granted on any page gives Granted. The speech page, not granted, gives nothing
// whatever the reason. A reason of only spaces gives nothing. The microphone shows its trimmed
// reason alone, even on Wayland. Accessibility on Wayland shows the trimmed reason, a newline,
// then the X11 advice; on X11 it shows the reason alone.
PermissionPageModel::Status PermissionPageModel::status(bool granted, const QString& reason) const {
    if (granted)
        return {Status::Kind::granted, {}};
    const QString why = reason.trimmed();
    if (!explainsRefusal() || why.isEmpty())
        return {Status::Kind::nothing, {}};
    if (!m_wayland || !needsX11())
        return {Status::Kind::hint, why};
    return {Status::Kind::hint, why + QLatin1Char('\n') + x11SessionAdvice()};
}

} // namespace quorvel
