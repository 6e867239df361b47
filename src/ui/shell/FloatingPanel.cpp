#include "ui/shell/FloatingPanel.h"

#include "ui/shell/GlowingRingView.h"
#include "ui/shell/IndicatorShape.h"

#include <QEvent>
#include <QImage>
#include <QPainter>
#include <QWindow>

namespace quorvel {

FloatingPanel::FloatingPanel(QSize size)
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                           Qt::WindowDoesNotAcceptFocus | Qt::WindowTransparentForInput |
                           Qt::X11BypassWindowManagerHint | Qt::NoDropShadowWindowHint)
    , m_ring(new GlowingRingView(this)) {
    setObjectName(QStringLiteral("QuorvelRecordingIndicator"));
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_X11NetWmWindowTypeNotification);
    setFocusPolicy(Qt::NoFocus);
    setFixedSize(size);
    m_ring->setGeometry(0, 0, size.width(), size.height());
    m_ring->installEventFilter(this);
}

bool FloatingPanel::eventFilter(QObject* watched, QEvent* event) {
    // The ring's paint and the flush of its pixels to the server happen in one step of the event
    // loop, and the shape request goes out on the same connection just before them. The frame is
    // drawn once, for the shape and the window alike.
    if (m_shaped && watched == m_ring && event->type() == QEvent::Paint) {
        shapeToNextFrame();
        QPainter(m_ring).drawImage(0, 0, m_frame);
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void FloatingPanel::setShaped(bool shaped) {
    if (m_shaped == shaped)
        return;
    m_shaped = shaped;
    m_ring->setGlow(!shaped);
    // Shaped already when first shown, so the window is never mapped as a black square; after
    // that each paint of the ring sets the shape of the frame it paints.
    if (shaped)
        shapeToNextFrame();
    else if (windowHandle())
        windowHandle()->setMask(QRegion());
}

QRegion FloatingPanel::shape() const {
    return windowHandle() ? windowHandle()->mask() : QRegion();
}

void FloatingPanel::shapeToNextFrame() {
    const qreal ratio = devicePixelRatioF();
    const QSize pixels = m_ring->size() * ratio;
    if (m_frame.size() != pixels)
        m_frame = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
    m_frame.setDevicePixelRatio(ratio);
    m_frame.fill(Qt::transparent);
    {
        QPainter painter(&m_frame);
        m_ring->paintFrame(painter);
    }
    const QRegion shape = IndicatorShape::paintedRegion(m_frame).translated(m_ring->pos());
    // The window's shape, not the widget's mask: a widget mask would also clip the painting.
    // An empty region would mean no shape at all, so a frame that paints nothing keeps the last.
    winId();
    if (!shape.isEmpty())
        windowHandle()->setMask(shape);
}

} // namespace quorvel
