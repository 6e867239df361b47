#pragma once

#include <QImage>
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
/// pixels of each frame as that frame is painted. The X server keeps no content for pixels
/// outside a window's shape, so a pixel the shape takes in shows black until it is drawn: the
/// shape changes only right before the frame that draws it goes out.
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
    void shapeToNextFrame();

    GlowingRingView* m_ring;
    bool m_shaped = false;
    QImage m_frame; ///< while shaped, the frame last drawn
};

} // namespace quorvel
