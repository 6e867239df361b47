#pragma once

#include "platform/x11/X11InputDeviceState.h"

#include <bitset>
#include <memory>
#include <vector>

typedef struct _XDisplay Display;

namespace quorvel {

class SynthesizedKeyLedger;

/// Who holds which key on the X server, and the one place that puts the server's keyboard back to
/// that after this process typed: the fingers on the physical keyboards (a grabbed keyboard floats
/// off its master and still counts), the XTest keyboard (shared by every program that types
/// through XTest) split into the keys this process pressed for itself, the keys it typed again
/// for the user, and the keys other programs hold; and the XKB group and locks.
///
///     const auto before = holders->letGoOfModifiers(display, maskingKey, X11KeyHolders::Keys::chord);
///     ... our chord or text, each key through sendOwn() ...
///     holders->restore(display, before, maskingKey);
///
/// The user's latches (sticky keys) and the locks that would change the program's keys are taken
/// off for them and put back after, so they act on the user's next key, not on ours. Between the
/// two calls the holders follow the XKB state changes the fingers make: a lock, latch or layout
/// switch the user makes while the program's keys are out stands.
///
/// A key pressed through XTest for a finger (a modifier put back, a held key typed again at the
/// end of a hold) is let go on the master by the finger's own release, but stays down on the
/// XTest keyboard, where it would eat the next XTest press of that key (the server takes it for
/// an auto-repeat). A thread of the holders' own watches the master keyboards and lets go of such
/// a copy as soon as the last finger lets go, and forgets it when another program lets go of it. Any thread;
/// shared by the key synthesizer and the hold of the user's input.
class X11KeyHolders {
public:
    explicit X11KeyHolders(std::shared_ptr<SynthesizedKeyLedger> ledger = {});
    ~X11KeyHolders();
    X11KeyHolders(const X11KeyHolders&) = delete;
    X11KeyHolders& operator=(const X11KeyHolders&) = delete;

    const std::shared_ptr<SynthesizedKeyLedger>& ledger() const { return m_ledger; }

    /// A key of this process's own, through XTest: written down in the ledger first, so the key
    /// listener ignores it. `forUser` presses it for a finger that holds it.
    void sendOwn(Display* display, unsigned keycode, bool press, bool forUser = false);
    /// A key of the user's typed again through XTest (a key kept by a hold): the key listener
    /// takes it for the user's own. `repeat` is an auto-repeat of a key the XTest keyboard
    /// already holds, sent as the server's own repeat of a key reaches a core client: a release
    /// (ours) and a press, since a second XTest press would be dropped. Without `writeDown` a
    /// press is not yet written down as held for a finger: while its finger's release can reach
    /// the master before the press does, the caller hands the keys left down to
    /// writeDownForFingers() instead.
    void sendForUser(Display* display, unsigned keycode, bool press, bool repeat = false,
                     bool writeDown = true);
    /// Writes down keys this process pressed through XTest for the fingers on them, once their
    /// presses reached the server (synced here first): the watcher lets go of a key written down
    /// as soon as its finger lets go, and a release it sent ahead of the press would leave the
    /// key down with no one holding it. A key whose finger let go before the writing is let go
    /// here. Answers the keyboards as read after the writing.
    X11InputDeviceState writeDownForFingers(Display* display, const std::vector<unsigned>& keys);

    /// The keys the XTest keyboard holds because this process typed them for the user.
    std::bitset<256> heldForUser() const;

    /// What the program's keys are: a chord (Caps Lock stays, it changes no chord) or text typed
    /// key by key (Caps Lock would change its letters).
    enum class Keys { chord, text };

    struct Snapshot {
        std::vector<unsigned> fingerModifiers; ///< let go, held by a finger
        std::vector<unsigned> otherModifiers;  ///< let go, held through XTest by another program
        unsigned lockedGroup = 0;
        int latchedGroup = 0;
        unsigned lockedModifiers = 0;
        unsigned latchedModifiers = 0;
        unsigned baseModifiers = 0; ///< what the keys held down gave
        bool lettingGo = false;     ///< whether any modifier was let go
        bool stickyKeys = false;    ///< AccessX sticky keys on: modifiers go as latches
        bool watching = false;      ///< the fingers' XKB changes are followed until restore()
    };

    /// Lets go of what the XTest keyboard holds that no finger and no program holds, then of
    /// every modifier down on the master, so our keys reach the window without them. A key
    /// without symbols (`maskingKey`, 0 for none) is tapped first, so no release of a modifier the
    /// user just pressed reads as a lone tap of it to the application (a lone Alt opens the menu
    /// bar). The XKB group stays as it was; the latched modifiers and group and the locked
    /// modifiers that would change `keys` are taken off (Num Lock never, Caps Lock for text only).
    Snapshot letGoOfModifiers(Display* display, unsigned maskingKey, Keys keys = Keys::chord);
    /// Puts back, after our keys: the modifiers a finger or another program still holds, pressed
    /// again (the masking key tapped after them, so the finger's own release is no lone tap
    /// either), and the XKB group, latched and locked modifiers as they were before, whatever the
    /// presses did to them (Alt+Shift pressed again would toggle the layout back), but for what
    /// the fingers changed meanwhile, up to the end of the putting back, which stands as they left
    /// it.
    void restore(Display* display, const Snapshot& before, unsigned maskingKey);

    /// Lets go, through XTest, of every key and button an XTest device holds while its master no
    /// longer does (such a release reaches no application); the key releases written down in the
    /// ledger.
    void releaseLeftovers(Display* display);

private:
    struct Watcher;
    void markForUser(unsigned keycode, bool held);
    bool takeForUser(unsigned keycode);
    void expectOwnRelease(unsigned keycode);

    std::shared_ptr<SynthesizedKeyLedger> m_ledger;
    std::unique_ptr<Watcher> m_watcher;
};

} // namespace quorvel
