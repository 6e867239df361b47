#pragma once

#include "core/RecordingState.h"
#include "ui/shell/GlowingRingModel.h"

#include <QObject>
#include <QPoint>
#include <QRect>
#include <QSize>

#include <optional>

namespace quorvel {

/// What the recording indicator shows and where its panel goes, without a display: the state and
/// level the ring draws, and the panel's place on the screen.
///
/// Setters notify only when the value changes. Main thread.
class RecordingIndicatorViewModel : public QObject {
    Q_OBJECT

public:
    /// The panel's size in device-independent pixels.
    static constexpr QSize panelSize{48, 48};
    /// The gap between the top of the usable screen area (below a top panel) and the indicator.
    static constexpr int topMargin = 8;

    using QObject::QObject;

    RecordingState state() const { return m_state; }
    float audioLevel() const { return m_audioLevel; }
    void setState(RecordingState state);
    void setAudioLevel(float level);
    GlowingRingModel ring() const { return GlowingRingModel{m_state, m_audioLevel}; }

    /// Horizontally centred on the whole screen, `topMargin` below the top of its usable area.
    /// Without a screen the panel stays at the origin.
    static QPoint panelOrigin(const std::optional<QRect>& screenGeometry,
                              const std::optional<QRect>& availableGeometry, QSize size = panelSize);

Q_SIGNALS:
    void changed();

private:
    RecordingState m_state = RecordingState::idle;
    float m_audioLevel = 0;
};

} // namespace quorvel
