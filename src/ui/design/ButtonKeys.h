#pragma once

class QAbstractButton;
class QKeyEvent;

namespace quorvel {

/// The keys a focused button of ours answers beyond Qt's Space. Qt presses a push button on Return
/// only inside a dialog; outside one the key travels on to the page, whose own Return action
/// (submitting a form) the user did not ask for. Each button class calls this first in its
/// `keyPressEvent`.
class ButtonKeys {
public:
    /// Return or Enter without modifiers: clicks `button` when it is enabled, accepts the event and
    /// answers true (a disabled button swallows the key too, so nothing else acts on it); false
    /// for every other key.
    static bool pressOnReturn(QAbstractButton& button, QKeyEvent* event);
};

} // namespace quorvel
