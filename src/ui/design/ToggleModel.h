#pragma once

#include <QString>

namespace quorvel {

/// The on/off switch of every setting: its value, what assistive technologies read, and where
/// the knob sits while it slides. Plain value type.
///
/// The switch is a 40 x 22 track with an 18-point knob 2 points inside it; on puts the knob at the
/// trailing end. A change of value (by click or from code) slides the knob along a damped spring
/// (response 0.3 s, damping fraction 0.7) that settles within `springDurationMs`.
class ToggleModel {
public:
    static constexpr int trackWidth = 40;
    static constexpr int trackHeight = 22;
    static constexpr int knobDiameter = 18;
    static constexpr int knobInset = 2;
    static constexpr int springDurationMs = 600;

    explicit ToggleModel(bool isOn = false)
        : m_isOn(isOn) {}

    bool isOn() const { return m_isOn; }
    /// Sets the value; false when it already was that value (nothing to notify or animate).
    bool setOn(bool on);
    /// Flips the value (a click on the switch).
    void toggle() { m_isOn = !m_isOn; }

    /// "on" or "off": the row's accessible value.
    QString accessibleValue() const { return accessibleValue(m_isOn); }
    static QString accessibleValue(bool on);

    /// The knob's left edge inside the track for a slide position (0 = off end, 1 = on end; the
    /// spring may overshoot past 1 or below 0 briefly).
    static double knobX(double position);

    /// The spring's progress (0 at the start of a change, 1 at rest) after `fraction` of
    /// `springDurationMs`; overshoots 1 a little on the way, as an underdamped spring does.
    static double springProgress(double fraction);

private:
    bool m_isOn;
};

} // namespace quorvel
