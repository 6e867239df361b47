#pragma once

#include <QString>

namespace quorvel {

/// Types the editing shortcuts of the application in front, as if the user pressed them.
///
/// The operations are semantic: each backend picks the chord the front application understands
/// (X11: Ctrl+V, Ctrl+Z, Ctrl+C, Shift+Left, Right; in a terminal emulator paste is Ctrl+Shift+V, or
/// Shift+Insert from PRIMARY in the xterm and rxvt families, and undo, copy and the selection keys are
/// refused, since Ctrl+Z suspends and Ctrl+C interrupts the foreground job there, and the arrows
/// reach the running program). Modifiers the user still holds are released first, so the
/// target sees exactly the chord. No key is typed while something keeps it from the window in front
/// as the user left it (`hindrance()`: another program's keyboard grab, a drag, a finger on a key
/// of the chord or the text): the call answers `blocked` at once, and the caller waits, without
/// blocking, for the way to clear.
///
/// Synchronous: the chord has been sent to the display server when a call returns. Main thread.
class KeySynthesizer {
public:
    enum class Result {
        sent,        ///< the chord was typed
        refused,     ///< not typed, because the front application must not get it (a terminal)
        unavailable, ///< nothing can be typed here (no X11 display, no XTest, no key for the chord)
        blocked,     ///< not typed now: something stands in the way (see `Hindrance`)
    };

    /// What keeps keys typed now from reaching the window in front as the user left it.
    enum class Hindrance {
        none,
        keyboardGrabbed, ///< another program holds the keyboard (a window switcher, an open menu)
        buttonDown,      ///< a mouse button that drags is down
        keyHeld,         ///< a finger holds a key to be pressed, whose press the server would drop
    };

    /// Where the front application's paste reads from.
    enum class PasteSource {
        clipboard, ///< the clipboard (the usual paste chords)
        primary,   ///< the PRIMARY selection (terminals whose only paste key is Shift+Insert)
    };

    virtual ~KeySynthesizer() = default;

    /// False when no chord can ever be typed here; `unavailableReason()` says why.
    virtual bool isAvailable() const = 0;
    virtual QString unavailableReason() const = 0;

    /// What `paste()` would make the front application read, asked just before pasting.
    virtual PasteSource pasteSource() const { return PasteSource::clipboard; }

    /// One look, no wait, at what would keep a paste typed now from the window in front. Learning
    /// it changes nothing on the desktop (no grab, no focus change, no key).
    virtual Hindrance hindrance() { return Hindrance::none; }
    /// The same for `typeText(text)`: a finger counts on any key that types a character of `text`,
    /// and a popup of the front program itself holding the keyboard counts as a grab (a menu takes
    /// letters as its entries' keys).
    virtual Hindrance typingHindrance(const QString& text) {
        Q_UNUSED(text);
        return Hindrance::none;
    }
    /// The same for the selection keys (`selectBackward`, `collapseSelection`): a finger counts on
    /// the arrows, and a popup of the front program itself holding the keyboard counts as a grab,
    /// as for text (a menu takes the arrows as its own).
    virtual Hindrance selectionHindrance() { return Hindrance::none; }
    /// Whether a popup of the front program itself holds the keyboard (not counted by
    /// `hindrance`): a chord goes to that program, which may pass it on to the window (a
    /// completion list) or keep it (a menu). Text is never typed into it (`typingHindrance`). One
    /// look, no wait.
    virtual bool frontHoldsKeyboard() { return false; }

    virtual Result paste() = 0;
    virtual Result undo() = 0;
    virtual Result copy() = 0;

    /// Extends the selection by `characters` user-perceived characters to the left of the caret
    /// (Shift+Left that many times), as the user would to select what they just typed. A backend
    /// that cannot answers `unavailable` and types nothing. Like typed text, it answers `blocked`
    /// while `selectionHindrance` finds the way closed, and so does `collapseSelection`.
    virtual Result selectBackward(int characters) {
        Q_UNUSED(characters);
        return Result::unavailable;
    }
    /// Ends the selection at its right end, leaving the text as it is (Right without Shift).
    virtual Result collapseSelection() { return Result::unavailable; }

    /// Holds the user's keys and clicks back from now until `releaseUserInput`, as each chord
    /// does for its own keys, so that a wait after a chord (a paste's fetch) sees nothing the user
    /// does. False when nothing was held: a hold stands already, a key is down (its release must
    /// not be held), or input cannot be held here.
    virtual bool holdUserInput() { return false; }
    /// Ends the hold `holdUserInput` took and hands on what it kept, in order.
    virtual void releaseUserInput() {}

    /// Types `text` key by key, for when the clipboard must not be used. Characters the keyboard
    /// layout lacks are typed through keys mapped to them for the purpose. In a terminal, line
    /// breaks are typed as spaces, so that typed text never runs a command. A backend that cannot
    /// type text answers `unavailable` and types nothing.
    virtual Result typeText(const QString& text) {
        Q_UNUSED(text);
        return Result::unavailable;
    }
};

} // namespace quorvel
