#pragma once

#include "ui/shell/GlowingRingModel.h"

#include <QPainter>
#include <QTimer>
#include <QWidget>

namespace quorvel {

/// The animated glowing ring of the recording indicator (and of the onboarding's demonstration).
/// It fills the size its parent gives it and redraws about 60 times a second, only while it is
/// visible. Each frame's time is fixed when the frame starts, so whoever needs the frame's pixels
/// before they reach the screen (a window shaped to them, while the paint event is delivered)
/// paints the same ones with `paintFrame`. Main thread.
class GlowingRingView : public QWidget {
    Q_OBJECT

public:
    explicit GlowingRingView(QWidget* parent = nullptr);

    GlowingRingModel model() const { return m_model; }
    void setModel(GlowingRingModel model);
    bool isAnimating() const { return m_frameTimer.isActive(); }
    /// Without the glow only the core strokes are drawn, opaque and without antialiasing, so each
    /// painted pixel is either fully there or not: for a window that cannot be translucent.
    void setGlow(bool glow);
    bool hasGlow() const { return m_glow; }
    /// Paints the current frame at this view's size.
    void paintFrame(QPainter& painter) const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void advanceFrame();

    GlowingRingModel m_model;
    QTimer m_frameTimer;
    double m_frameTime = 0;
    bool m_glow = true;
};

} // namespace quorvel
