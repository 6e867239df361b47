#pragma once

#include "core/RecordingState.h"

#include <QVariantAnimation>
#include <QWidget>

namespace quorvel {

/// An 8-point dot in the colour of a recording state, with a 16-point halo that fades in and out
/// (0.8 s each way, ease in-out) for as long as the state is `recording`. Rules in StatusDotModel.
class QVStatusDot : public QWidget {
    Q_OBJECT
public:
    explicit QVStatusDot(RecordingState state = RecordingState::idle, QWidget* parent = nullptr);

    RecordingState state() const { return m_state; }
    void setState(RecordingState state);
    /// The halo's current opacity (0 while not recording).
    double haloOpacity() const { return m_haloOpacity; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void updatePulse();

    RecordingState m_state;
    double m_haloOpacity = 0;
    QVariantAnimation m_pulse;
};

} // namespace quorvel
