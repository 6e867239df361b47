/*
 * Keeps the switch's on/off value and computes the knob's position and the spring's easing as pure
 * functions. springProgress returns values on the same scale that knobX takes as a position.
 */
#include "ui/design/ToggleModel.h"

#include <cmath>
#include <numbers>

namespace quorvel {

bool ToggleModel::setOn(bool on) {
    if (m_isOn == on)
        return false;
    m_isOn = on;
    return true;
}

QString ToggleModel::accessibleValue(bool on) {
    return on ? QStringLiteral("on") : QStringLiteral("off");
}

double ToggleModel::knobX(double position) {
    // travel = 40 - 18 - 2 * 2 = 18, so knobX gives 2 at position 0 and 20 at position 1.
    constexpr double travel = trackWidth - knobDiameter - 2 * knobInset;
    return knobInset + position * travel;
}

double ToggleModel::springProgress(double fraction) {
    // Clamping makes the start exactly 0 and the rest exactly 1, however far the fraction runs.
    if (fraction <= 0)
        return 0;
    if (fraction >= 1)
        return 1;
    // Underdamped spring: natural frequency from the response (its period), damping fraction 0.7.
    constexpr double response = 0.3;
    constexpr double damping = 0.7;
    const double omega = 2 * std::numbers::pi / response;
    const double dampedOmega = omega * std::sqrt(1 - damping * damping);
    // The fraction is turned into seconds: 0.5 of 600 ms is t = 0.3. With omega ≈ 20.9 rad/s, the
    // decay there is about exp(-4.4) ≈ 0.012, so the knob is almost at rest.
    const double t = fraction * springDurationMs / 1000.0;
    const double decay = std::exp(-damping * omega * t);
    // This is the step response of an underdamped spring. At t = 0 the bracket equals 1, so the
    // progress starts at 0.
    return 1 -
           decay * (std::cos(dampedOmega * t) + damping * omega / dampedOmega * std::sin(dampedOmega * t));
}

} // namespace quorvel
