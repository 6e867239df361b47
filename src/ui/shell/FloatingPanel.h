#pragma once

#include <QRegion>
#include <QWidget>

namespace quorvel {

class GlowingRingView;

/// The indicator's window: frameless, always on top, on every desktop, never focused and
/// transparent to the mouse, so a paste can never land in it and clicks reach the window below.
/// On X11 it is an override-redirect window that the window manager neither decorates nor
/// activates. Made only by FloatingPanelController. Main thread.
///
/// Under a compositing manager it is translucent. Without one, transparent pixels would show as
/// black: it is then shaped, drawing the ring's core strokes only and cutting the window to the
/// pixels painted by both the frame last painted (on screen) and the next one, so that neither
/// shows an unpainted pixel while the other replaces it, also when frames are skipped.
class FloatingPanel : public QWidget {
    Q_OBJECT

public:
    explicit FloatingPanel(QSize size);
    GlowingRingView* ringView() const { return m_ring; }

    void setShaped(bool shaped);
    bool isShaped() const { return m_shaped; }
    /// The window's shape while shaped; empty otherwise.
    QRegion shape() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void updateShape();

    GlowingRingView* m_ring;
    bool m_shaped = false;
    QRegion m_next;      ///< the pixels of the frame about to be painted
    QRegion m_displayed; ///< the pixels of the frame last painted
};

} // namespace quorvel
