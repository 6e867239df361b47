#pragma once

#include <chrono>
#include <deque>
#include <mutex>

namespace quorvel {

/// The key events this process synthesizes through XTest, written down as they are sent, so the
/// global key listener can tell them from keys other programs synthesize for the user (a
/// software KVM, a remote desktop server, an on-screen keyboard): both arrive from the server's
/// XTEST device, and only ours are to be ignored.
///
///     ledger->expect(keycode, true);              // then XTestFakeKeyEvent(..., True, ...)
///     if (ledger->consume(raw.keycode, true))     // the listener, on the XTEST raw press
///         return;                                 // one of ours
///
/// An event the server drops (the release of a key that is not down) is never consumed; its
/// entry lapses after `lapse`. Any thread; shared by the synthesizer and the listener.
class SynthesizedKeyLedger {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr std::chrono::milliseconds lapse{1000};

    /// Writes down one key event about to be sent.
    void expect(unsigned keycode, bool press);
    /// Whether a key event from the XTEST device is one written down (and still fresh): the
    /// oldest such entry is taken off.
    bool consume(unsigned keycode, bool press);

private:
    /// Forgets the entries older than `lapse`; under the lock.
    void dropLapsed();

    struct Entry {
        unsigned keycode;
        bool press;
        Clock::time_point sent;
    };

    std::mutex m_mutex;
    std::deque<Entry> m_entries;
};

} // namespace quorvel
