#include "ui/shell/FloatingPanel.h"

#include "ui/shell/GlowingRingView.h"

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
}

} // namespace quorvel
