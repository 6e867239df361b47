#pragma once

#include "core/RecordingState.h"

#include <QColor>
#include <QPointF>
#include <QPolygonF>
#include <QSizeF>

#include <array>

namespace quorvel {

/// The geometry and colours of the indicator's glowing ring: five wobbling layers, blue and white
/// while listening, green and white, smaller and calmer while processing, swelling with the level.
///
///     GlowingRingModel ring{RecordingState::recording, level};
///     for (int i = 0; i < GlowingRingModel::layerCount; ++i)
///         painter.drawPolygon(ring.layerPath(i, size, seconds));
///
/// Every frame is a pure function of size, state, level and time, so the widget keeps no state of
/// its own between frames and the model is tested without a display. Any thread.
struct GlowingRingModel {
    static constexpr int layerCount = 5;
    static constexpr int pointsPerLayer = 120;
    /// Per layer: wobble speed, wobble phase (radians) and opacity.
    static constexpr std::array<double, layerCount> wobbleSpeed{3.2, 2.6, 2.9, 2.3, 3.5};
    static constexpr std::array<double, layerCount> wobblePhase{0.0, 1.1, 2.3, 0.7, 1.8};
    static constexpr std::array<double, layerCount> layerOpacity{0.55, 0.7, 0.8, 0.9, 1.0};

    RecordingState state = RecordingState::idle;
    float audioLevel = 0;

    /// The listening palette (idle, recording) and the processing palette (processing states).
    static const std::array<QColor, layerCount>& listeningPalette();
    static const std::array<QColor, layerCount>& processingPalette();

    bool isProcessing() const;
    const std::array<QColor, layerCount>& palette() const;
    /// Width / 48: only the width sets the scale.
    static double scale(const QSizeF& size);
    /// The level clamped to 0..1.
    double clampedLevel() const;
    /// 0.45 + 0.55 × level: a silent microphone still gives 45 % of the wobble.
    double levelGain() const;
    /// Processing shrinks the rings to 80 % and calms the wobble to 60 %.
    double radiusFactor() const { return isProcessing() ? 0.8 : 1.0; }
    double amplitudeFactor() const { return isProcessing() ? 0.6 : 1.0; }
    /// Processing turns the sample points slowly (1.2 radians a second).
    double angleOffset(double seconds) const { return isProcessing() ? 1.2 * seconds : 0.0; }
    /// The layer's radius before its wobble.
    double baseRadius(int layer, const QSizeF& size) const;
    /// The layer's radius at `angle` and time `seconds`.
    double radius(int layer, double angle, const QSizeF& size, double seconds) const;
    /// The closed outline of a layer: 121 points, the last on the first.
    QPolygonF layerPath(int layer, const QSizeF& size, double seconds) const;
};

} // namespace quorvel
