#pragma once

#include "ui/shell/OnboardingStep.h"

#include <QString>

#include <optional>

namespace quorvel {

/// What one of the wizard's four permission pages says and how its status reads, without a
/// display. The texts say what is true on Linux: the microphone and the speech model are checked
/// on this computer (a sound server that fails is named); typing keys and global shortcuts are
/// given by an X11 session without any setting, and cannot be given on Wayland, which the page
/// explains in place of a settings hint.
///
///     PermissionPageModel page(OnboardingStep::accessibility);
///     page.status(manager.accessibilityGranted(), manager.accessibilityMessage());
///
/// Plain value, any thread.
class PermissionPageModel {
public:
    /// Which system colour the page's symbol takes.
    enum class SymbolColor { blue, teal, orange, purple };

    /// What the page shows below its buttons.
    struct Status {
        enum class Kind {
            nothing, ///< not granted, nothing further to say
            granted, ///< the "Granted" label
            hint,    ///< the boxed hint with `hintText`
        };
        Kind kind = Kind::nothing;
        QString hintText;

        bool operator==(const Status&) const = default;
    };

    /// `step` is one of microphone, speechRecognition, accessibility, inputMonitoring.
    /// `waylandSession`: nothing reads XDG_SESSION_TYPE.
    explicit PermissionPageModel(OnboardingStep step, std::optional<bool> waylandSession = std::nullopt);

    static bool isPermissionStep(OnboardingStep step);
    /// Whether the desktop session is Wayland (XDG_SESSION_TYPE).
    static bool isWaylandSessionFromEnvironment();

    OnboardingStep step() const { return m_step; }
    QString symbol() const;
    SymbolColor symbolColor() const;
    QString title() const;
    QString explanation() const;
    QString actionTitle() const;
    /// Only the speech page offers "Skip for Now".
    bool offersSkipForNow() const { return m_step == OnboardingStep::speechRecognition; }
    /// Accessibility, input monitoring and the microphone (when the sound server failed) explain a
    /// refusal; the speech page shows nothing.
    bool explainsRefusal() const;

    /// The status for the page's flag and, for the microphone and the two X11 grants, the
    /// permissions manager's reason. A refusal without a reason shows nothing; on Wayland an X11
    /// grant's reason is followed by how to start an X11 session.
    Status status(bool granted, const QString& reason = QString()) const;

    /// The line after the reason on Wayland.
    static QString x11SessionAdvice();

private:
    /// Accessibility and input monitoring: given by an X11 session.
    bool needsX11() const;

    OnboardingStep m_step;
    bool m_wayland;
};

} // namespace quorvel
