#pragma once

#include <chrono>

typedef struct _XDisplay Display;

namespace quorvel {

/// Tells whether keys typed now would reach the window in front as the user left it, and waits,
/// bounded, until they would. Two things stand in the way:
///
/// - another client's active keyboard grab (a window switcher opened with Alt+Tab, an open popup
///   menu, a desktop shortcut's grab): every key goes to that client, which drops a paste chord,
///   and the chord's release of the user's Alt commits the switcher;
/// - a mouse button that drags (left, middle, right) held down: a chord typed during a drag lands
///   on the selection the user is still making.
///
/// Works on the caller's connection (the key synthesizer's), on the caller's thread.
class X11ChordGate {
public:
    enum class Outcome {
        clear,           ///< keys typed now reach the window in front
        keyboardGrabbed, ///< another client holds an active keyboard grab
        buttonDown,      ///< a dragging mouse button is down
    };

    struct Options {
        /// How long `waitUntilClear` waits at most: a switcher or menu is usually gone in a second
        /// or two, and the user waits for the words meanwhile.
        std::chrono::milliseconds bound{3000};
        std::chrono::milliseconds poll{15};
        static Options defaults() { return {}; }
    };

    explicit X11ChordGate(Display* display, Options options = Options::defaults());

    /// One look: a few round trips.
    Outcome check() const;
    /// Looks until clear or `Options::bound` has passed; the last look's outcome.
    Outcome waitUntilClear() const;

private:
    bool keyboardGrabbedByAnother() const;
    bool draggingButtonDown() const;

    Display* m_display;
    Options m_options;
};

} // namespace quorvel
