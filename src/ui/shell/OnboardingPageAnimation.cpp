/*
 * Drives a page's looping animation with two timers. restart draws the rest state and arms a
 * one-shot delay. When the delay ends, the elapsed clock starts and a 16 ms timer calls the frame
 * callback with the seconds since then. stop cancels both timers and returns to rest.
 */
#include "ui/shell/OnboardingPageAnimation.h"

#include "ui/shell/OnboardingAnimationCurves.h"

#include <QWidget>

namespace quorvel {

OnboardingPageAnimation::OnboardingPageAnimation(QWidget* page, std::function<void(double)> frame,
                                                 std::function<void()> rest)
    : QObject(page)
    , m_frame(std::move(frame))
    , m_rest(std::move(rest))
    , m_startDelay(this)
    , m_frames(this) {
    m_startDelay.setObjectName(QStringLiteral("animationStartDelay"));
    m_startDelay.setSingleShot(true);
    m_startDelay.setInterval(OnboardingAnimationCurves::startDelayMs);
    m_frames.setObjectName(QStringLiteral("animationFrames"));
    m_frames.setInterval(16);
    // The first frame is drawn at once, at about zero seconds, rather than one interval later.
    connect(&m_startDelay, &QTimer::timeout, this, [this] {
        m_elapsed.start();
        m_frames.start();
        drawFrame();
    });
    connect(&m_frames, &QTimer::timeout, this, &OnboardingPageAnimation::drawFrame);
}

void OnboardingPageAnimation::restart() {
    // The frames stop before rest is drawn, so no tick overwrites the rest state during the start
    // delay.
    m_frames.stop();
    m_rest();
    m_startDelay.start();
}

void OnboardingPageAnimation::stop() {
    m_startDelay.stop();
    m_frames.stop();
    m_rest();
}

void OnboardingPageAnimation::drawFrame() {
    m_frame(static_cast<double>(m_elapsed.nsecsElapsed()) / 1e9);
}

} // namespace quorvel
