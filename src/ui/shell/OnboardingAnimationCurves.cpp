#include "ui/shell/OnboardingAnimationCurves.h"

#include <QEasingCurve>
#include <QPointF>

#include <cmath>

namespace quorvel {

namespace {

// The standard ease-out and ease-in-out cubic Bézier curves of desktop animation toolkits.
QEasingCurve bezier(QPointF c1, QPointF c2) {
    QEasingCurve curve(QEasingCurve::BezierSpline);
    curve.addCubicBezierSegment(c1, c2, QPointF(1, 1));
    return curve;
}

const QEasingCurve& easeOut() {
    static const QEasingCurve curve = bezier(QPointF(0, 0), QPointF(0.58, 1));
    return curve;
}

const QEasingCurve& easeInOut() {
    static const QEasingCurve curve = bezier(QPointF(0.42, 0), QPointF(0.58, 1));
    return curve;
}

// The position within a period, in 0..1; negative times (a clock stepping back) count as rest.
double phase(double seconds, double period) {
    if (!(seconds > 0))
        return 0;
    return std::fmod(seconds, period) / period;
}

} // namespace

OnboardingAnimationCurves::Pulse OnboardingAnimationCurves::pulse(double seconds) {
    const double eased = easeOut().valueForProgress(phase(seconds, pulsePeriodSeconds));
    return {1.0 + 0.4 * eased, 0.3 * (1.0 - eased)};
}

double OnboardingAnimationCurves::breath(double seconds) {
    const double p = phase(seconds, 2 * breathHalfPeriodSeconds) * 2;
    const double way = p <= 1 ? p : 2 - p;
    return 0.95 + 0.1 * easeInOut().valueForProgress(way);
}

} // namespace quorvel
