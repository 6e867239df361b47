#pragma once

namespace quorvel {

/// The two looping animations of the shortcut pages as pure functions of the time since they
/// started, so the pages keep no animation state beyond a start time and tests need no display.
///
/// Any thread.
struct OnboardingAnimationCurves {
    /// One pulse of the push-to-talk ring: 1.2 s, ease-out, then it starts again from rest.
    static constexpr double pulsePeriodSeconds = 1.2;
    /// One way of the hands-free icon's breath: 1 s ease-in-out, then back again.
    static constexpr double breathHalfPeriodSeconds = 1.0;
    /// The delay between a page coming on screen and its animation starting.
    static constexpr int startDelayMs = 100;

    struct Pulse {
        double scale;   ///< 1.0 at rest, 1.4 at the end of a cycle
        double opacity; ///< 0.3 at rest, 0 at the end of a cycle
    };

    /// The ring before the animation starts.
    static Pulse pulseAtRest() { return {1.0, 0.3}; }
    /// The ring `seconds` after the pulse started.
    static Pulse pulse(double seconds);
    /// The icon's scale before the animation starts.
    static double breathAtRest() { return 0.95; }
    /// The icon's scale `seconds` after the breathing started: 0.95 → 1.05 → 0.95 ...
    static double breath(double seconds);
};

} // namespace quorvel
