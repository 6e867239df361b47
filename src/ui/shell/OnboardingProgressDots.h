#pragma once

#include "ui/shell/OnboardingStep.h"

#include <QWidget>

namespace quorvel {

/// The wizard's twelve progress dots: accented up to the current step, in two groups (set-up and
/// introduction) parted by a short divider. Not interactive. Main thread.
class OnboardingProgressDots : public QWidget {
    Q_OBJECT

public:
    explicit OnboardingProgressDots(OnboardingStep current, QWidget* parent = nullptr);

    void setCurrentStep(OnboardingStep step);
    OnboardingStep currentStep() const { return m_current; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

    static constexpr int dotSize = 7;
    static constexpr int spacing = 6;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    OnboardingStep m_current;
};

} // namespace quorvel
