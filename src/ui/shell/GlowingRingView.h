#pragma once

#include "ui/shell/GlowingRingModel.h"

#include <QTimer>
#include <QWidget>

namespace quorvel {

/// The animated glowing ring of the recording indicator (and of the onboarding's demonstration).
/// It fills the size its parent gives it and redraws about 60 times a second, only while it is
/// visible. Main thread.
class GlowingRingView : public QWidget {
    Q_OBJECT

public:
    explicit GlowingRingView(QWidget* parent = nullptr);

    GlowingRingModel model() const { return m_model; }
    void setModel(GlowingRingModel model);
    bool isAnimating() const { return m_frameTimer.isActive(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    GlowingRingModel m_model;
    QTimer m_frameTimer;
};

} // namespace quorvel
