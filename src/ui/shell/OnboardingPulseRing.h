#pragma once

#include "ui/shell/OnboardingAnimationCurves.h"

#include <QWidget>

namespace quorvel {

/// The push-to-talk page's picture: a thin blue ring (96 × 96) that grows and fades behind a
/// pointing hand. It draws the pulse it is given; its page drives it. Main thread.
class OnboardingPulseRing : public QWidget {
    Q_OBJECT

public:
    explicit OnboardingPulseRing(QWidget* parent = nullptr);

    void setPulse(OnboardingAnimationCurves::Pulse pulse);
    OnboardingAnimationCurves::Pulse pulse() const { return m_pulse; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    OnboardingAnimationCurves::Pulse m_pulse = OnboardingAnimationCurves::pulseAtRest();
};

} // namespace quorvel
