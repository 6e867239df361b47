#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <functional>

class QWidget;

namespace quorvel {

/// The looping animation of one wizard page: `restart()` when the page comes on screen puts the
/// picture at rest and starts the frames 0.1 s later; `stop()` when it is hidden ends both timers
/// and puts the picture at rest again. The timers belong to the page, so nothing runs once the page
/// is hidden or gone. Main thread.
class OnboardingPageAnimation : public QObject {
    Q_OBJECT

public:
    /// `frame` draws the picture `seconds` after the animation started; `rest` draws it at rest.
    OnboardingPageAnimation(QWidget* page, std::function<void(double seconds)> frame,
                            std::function<void()> rest);

    void restart();
    void stop();
    /// The start delay or the frames are running.
    bool isRunning() const { return m_startDelay.isActive() || m_frames.isActive(); }
    /// The frames are running (the picture moves).
    bool isAnimating() const { return m_frames.isActive(); }

private:
    void drawFrame();

    std::function<void(double)> m_frame;
    std::function<void()> m_rest;
    QTimer m_startDelay;
    QTimer m_frames;
    QElapsedTimer m_elapsed;
};

} // namespace quorvel
