#pragma once

#include <QWidget>

namespace quorvel {

class GlowingRingView;

/// The indicator's window: frameless, always on top, on every desktop, never focused and
/// transparent to the mouse, so a paste can never land in it and clicks reach the window below.
/// On X11 it is an override-redirect window that the window manager neither decorates nor
/// activates. Made only by FloatingPanelController. Main thread.
class FloatingPanel : public QWidget {
    Q_OBJECT

public:
    explicit FloatingPanel(QSize size);
    GlowingRingView* ringView() const { return m_ring; }

private:
    GlowingRingView* m_ring;
};

} // namespace quorvel
