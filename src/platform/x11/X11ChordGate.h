#pragma once

#include "platform/x11/KeySynthesizer.h"

#include <memory>
#include <vector>

typedef struct _XDisplay Display;

namespace quorvel {

/// Tells whether keys typed now would reach the window in front as the user left it. Three things
/// stand in the way:
///
/// - another client's active keyboard grab (a window switcher opened with Alt+Tab, an open menu,
///   a desktop shortcut's grab): every key goes to that client, which drops a paste chord, and
///   the chord's release of the user's Alt commits the switcher. A grab of the front window's own
///   process (a completion list, a combo box's list, a viewer that takes every key while focused)
///   gives the keys to the program the paste is for, and stands in nothing's way, unless its
///   window says it is a menu (`_NET_WM_WINDOW_TYPE`), which takes keys without passing them on;
/// - a mouse button that drags (left, middle, right) held down: a chord typed during a drag lands
///   on the selection the user is still making;
/// - a key of the chord held down by a finger: the server drops a press of a key already down.
///
/// Learning this changes nothing on the desktop: X has no request that says whether the keyboard
/// is grabbed, and a grab of our own to find out sends the focused window focus events. Instead a
/// thread of the gate's own follows, on a connection of its own, the focus events the server
/// sends the focus window, its ancestors and the top-level windows: another client's grab shows
/// there as a focus change of mode NotifyGrab, its end as NotifyUngrab. Selecting events on
/// another client's window is seen by nobody. A popup made and grabbed at once is grabbed before
/// the watcher's selection of its events reaches the server: its FocusIn never comes, and the
/// windows made just before the grab (told by the serials the server puts on its events) stand for
/// it. A look whose events the watcher could not read in time finds the keyboard held.
///
/// `check` is one look, no wait: a round trip to the watcher (so every focus event the server sent
/// before the look is counted) and a few on the caller's connection. Any thread; `check`'s
/// display is the caller's.
class X11ChordGate {
public:
    /// What a look finds: `KeySynthesizer::Hindrance`.
    using Outcome = KeySynthesizer::Hindrance;

    /// Starts the watcher. Without an X server or its events, every look answers by the buttons
    /// and keys alone.
    X11ChordGate();
    ~X11ChordGate();
    X11ChordGate(const X11ChordGate&) = delete;
    X11ChordGate& operator=(const X11ChordGate&) = delete;

    /// One look on `display`: whether `keys` (keycodes about to be pressed) would reach the window
    /// in front now.
    Outcome check(Display* display, const std::vector<unsigned>& keys = {}) const;
    /// Whether the front window's own program holds an active keyboard grab, as its popups do
    /// (which `check` lets through). One look on `display`.
    bool frontHoldsKeyboard(Display* display) const;

private:
    enum class Holder { nobody, front, another };
    /// Who holds an active keyboard grab now.
    Holder keyboardHolder(Display* display) const;

    struct Watcher;
    std::unique_ptr<Watcher> m_watcher;
};

} // namespace quorvel
