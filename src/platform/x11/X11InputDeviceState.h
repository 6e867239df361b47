#pragma once

#include <bitset>

typedef struct _XDisplay Display;

namespace quorvel {

class SynthesizedKeyLedger;

/// The keys and pointer buttons held down right now, three ways: on the core (master) keyboard
/// and pointer, which is what applications see; on the physical devices, which is what the
/// fingers hold; and on the server's XTest devices, through which this process and other
/// programs press keys.
///
/// A key pressed through XTest for a finger that is still on it (a modifier put back after a
/// chord, a key held past a hold of the user's input) is let go on the master by the finger's own
/// release, but stays down on the XTest device: a later XTest press of that key would then be
/// taken for an auto-repeat and dropped. `releaseLeftoverXTestPresses` lets go of those.
struct X11InputDeviceState {
    std::bitset<256> masterKeys;
    std::bitset<256> physicalKeys;
    std::bitset<256> xtestKeys;
    std::bitset<32> masterButtons;
    std::bitset<32> physicalButtons;
    std::bitset<32> xtestButtons;

    /// A few round trips: the core state, then each slave keyboard and pointer, floating ones
    /// (under a grab) included (only the XTest ones, named so by the server, without `physical`).
    static X11InputDeviceState read(Display* display, bool physical = true);
    /// The buttons the master pointer holds, all of them (the core pointer tells 1 to 5 only: a
    /// side button would pass for up). One round trip.
    static std::bitset<32> pressedButtons(Display* display);

    /// Lets go, through XTest, of every key and button an XTest device holds while its master no
    /// longer does. Such a release reaches no application (the master counts the key as up);
    /// each key release is written down in `ledger` first, so the key listener ignores it.
    /// Returns the keys let go of.
    static std::bitset<256> releaseLeftoverXTestPresses(Display* display, SynthesizedKeyLedger& ledger);
};

} // namespace quorvel
