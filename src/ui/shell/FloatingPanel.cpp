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
    connect(m_ring, &GlowingRingView::frameAdvanced, this, [this] {
        if (m_shaped)
            updateShape();
    });
    m_ring->installEventFilter(this);
}

bool FloatingPanel::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_ring && event->type() == QEvent::Paint)
        m_displayed = m_next;
    return QWidget::eventFilter(watched, event);
}

void FloatingPanel::setShaped(bool shaped) {
    if (m_shaped == shaped)
        return;
    m_shaped = shaped;
    m_ring->setGlow(!shaped);
    m_next = QRegion();
    m_displayed = QRegion();
    if (shaped)
        updateShape();
    else if (windowHandle())
        windowHandle()->setMask(QRegion());
}

QRegion FloatingPanel::shape() const {
    return windowHandle() ? windowHandle()->mask() : QRegion();
}

void FloatingPanel::updateShape() {
    const qreal ratio = devicePixelRatioF();
    QImage frame(m_ring->size() * ratio, QImage::Format_ARGB32_Premultiplied);
    frame.setDevicePixelRatio(ratio);
    frame.fill(Qt::transparent);
    {
        QPainter painter(&frame);
        m_ring->paintFrame(painter);
    }
    m_next = IndicatorShape::paintedRegion(frame).translated(m_ring->pos());
    // The first frame has no predecessor, and a ring that jumped (a new state) may share no pixel
    // with the last one: then the new frame alone (an empty mask would mean no shape at all).
    QRegion shape = m_next & m_displayed;
    if (shape.isEmpty())
        shape = m_next;
    // The window's shape, not the widget's mask: a widget mask would also clip the painting, and
    // pixels outside it would keep an old frame that shows once the shape takes them in again.
    winId();
    if (!shape.isEmpty())
        windowHandle()->setMask(shape);
}

} // namespace quorvel
