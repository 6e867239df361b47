#pragma once

#include <chrono>

class QWidget;

namespace quorvel {

/// The interface's short transitions, on Qt's animation classes (ease-in-out). A transition runs
/// only while its widget is on screen; a change made while it is not applies at once. Each
/// transition belongs to its widget and jumps to its end when the widget is hidden, so nothing
/// keeps running behind a closed window.
///
///     Motion::setVisible(confirmField, isSignUp, std::chrono::milliseconds(250), Motion::fromTop);
class Motion {
public:
    using Duration = std::chrono::milliseconds;
    enum Edge { none, fromTop };

    /// Shows or hides `widget` with a fade; `fromTop` also grows it from its top edge (or shrinks
    /// it to it) over the same time, moving what lies below. Asking again for the state a running
    /// transition is heading to changes nothing; asking for the other one turns it back from
    /// where it stands.
    static void setVisible(QWidget* widget, bool visible, Duration duration, Edge edge = none);
    /// Fades a shown `widget` in from transparent, as after its content changed.
    static void fadeIn(QWidget* widget, Duration duration);
    /// A transition of `widget` is running.
    static bool isAnimating(const QWidget* widget);
};

} // namespace quorvel
