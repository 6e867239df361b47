/*
 * Builds each frame of the indicator's ring from nothing but the model's state, its audio level,
 * the widget size and a time in seconds. layerPath samples a layer's outline at evenly spaced
 * angles. radius adds three travelling sine wobbles to a base radius that grows with the layer
 * index. The processing states pick the green palette, shrink the rings, calm the wobble and turn
 * the sample angles, while the clamped level scales how far the wobble reaches.
 */
#include "ui/shell/GlowingRingModel.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace quorvel {

namespace {

QColor rgb(double red, double green, double blue) {
    return QColor::fromRgbF(static_cast<float>(red), static_cast<float>(green), static_cast<float>(blue));
}

} // namespace

const std::array<QColor, GlowingRingModel::layerCount>& GlowingRingModel::listeningPalette() {
    // Built on the first call and kept for the program's life, so the returned reference never
    // dangles.
    static const std::array<QColor, layerCount> palette{
        rgb(0.55, 0.75, 1.0), QColor(Qt::white), rgb(0.65, 0.82, 1.0), QColor(Qt::white), rgb(0.5, 0.7, 1.0)};
    return palette;
}

const std::array<QColor, GlowingRingModel::layerCount>& GlowingRingModel::processingPalette() {
    static const std::array<QColor, layerCount> palette{rgb(0.55, 1.0, 0.65), QColor(Qt::white),
                                                        rgb(0.6, 0.95, 0.65), QColor(Qt::white),
                                                        rgb(0.45, 0.9, 0.55)};
    return palette;
}

bool GlowingRingModel::isProcessing() const {
    // Idle and recording fall through to the listening palette and factors.
    return state == RecordingState::processing || state == RecordingState::processingHandsFree;
}

const std::array<QColor, GlowingRingModel::layerCount>& GlowingRingModel::palette() const {
    return isProcessing() ? processingPalette() : listeningPalette();
}

double GlowingRingModel::scale(const QSizeF& size) {
    // Only the width counts: a 48-wide widget gives 1.0 and a 96-wide one gives 2.0, whatever the
    // height.
    return size.width() / 48.0;
}

double GlowingRingModel::clampedLevel() const {
    return std::clamp(static_cast<double>(audioLevel), 0.0, 1.0);
}

double GlowingRingModel::levelGain() const {
    return 0.45 + 0.55 * clampedLevel();
}

double GlowingRingModel::baseRadius(int layer, const QSizeF& size) const {
    // At width 48 while listening, layer 0 gives 9.5 and layer 4 gives 9.5 + 6.4 = 15.9; while
    // processing both are multiplied by 0.8.
    return scale(size) * radiusFactor() * (9.5 + 1.6 * layer);
}

double GlowingRingModel::radius(int layer, double angle, const QSizeF& size, double seconds) const {
    const double s = scale(size);
    const double a = amplitudeFactor();
    const double a7 = 0.8 * a * s;
    const double a3 = 1.5 * a * s;
    const double a5 = 1.1 * a * s;
    const double p = wobblePhase[static_cast<size_t>(layer)];
    const double t = wobbleSpeed[static_cast<size_t>(layer)] * seconds;
    // The lobes go 7, 3 and 5 times around the ring, and the 5-lobe term runs against time, so the
    // layers never move in step.
    const double wobble = a7 * std::sin(p + 1.3 * t + 7 * angle) + a3 * std::sin(p + t + 3 * angle) +
                          a5 * std::sin(p + 5 * angle - 0.7 * t);
    // At s = 1, listening and level 1, the wobble reaches at most 2.5 × 1.0 × (0.8 + 1.5 + 1.1) =
    // 8.5 pixels; at level 0 it still reaches 3.825.
    return baseRadius(layer, size) + 2.5 * levelGain() * wobble;
}

QPolygonF GlowingRingModel::layerPath(int layer, const QSizeF& size, double seconds) const {
    const QPointF centre(size.width() / 2, size.height() / 2);
    const double offset = angleOffset(seconds);
    QPolygonF path;
    path.reserve(pointsPerLayer + 1);
    for (int n = 0; n <= pointsPerLayer; ++n) {
        // n % pointsPerLayer sends n = 120 back to the angle of n = 0, so the last point lands
        // exactly on the first and the outline closes without a seam.
        const double angle = offset + 2 * std::numbers::pi * (n % pointsPerLayer) / pointsPerLayer;
        const double r = radius(layer, angle, size, seconds);
        path << QPointF(centre.x() + r * std::cos(angle), centre.y() + r * std::sin(angle));
    }
    return path;
}

} // namespace quorvel
