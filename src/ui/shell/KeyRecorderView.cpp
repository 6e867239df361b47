#include "ui/shell/KeyRecorderView.h"

#include "ui/design/Color.h"

#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QTimer>

namespace quorvel {

KeyRecorderView::KeyRecorderView(QWidget* parent)
    : QWidget(parent) {
    setFocusPolicy(Qt::StrongFocus);
    setFixedSize(sizeHint());
    setAccessibleName(QStringLiteral("Shortcut recorder"));
}

void KeyRecorderView::requestFocus() {
    QPointer<KeyRecorderView> self(this);
    QTimer::singleShot(0, this, [self] {
        if (self && self->isVisible() && self->window())
            self->setFocus(Qt::OtherFocusReason);
    });
}

bool KeyRecorderView::event(QEvent* event) {
    switch (event->type()) {
    case QEvent::ShortcutOverride:
        // Claim every key before shortcuts and the dialog's own keys (Escape closes, Return
        // presses the default button) can take it.
        event->accept();
        return true;
    case QEvent::KeyPress:
        // QWidget::event moves the focus on Tab before keyPressEvent would see it.
        keyPressEvent(static_cast<QKeyEvent*>(event));
        return true;
    case QEvent::KeyRelease:
        keyReleaseEvent(static_cast<QKeyEvent*>(event));
        return true;
    default:
        return QWidget::event(event);
    }
}

void KeyRecorderView::keyPressEvent(QKeyEvent* event) {
    event->accept();
    deliver(m_capture.keyPressed(event->nativeScanCode(), event->nativeVirtualKey(), event->isAutoRepeat()));
}

void KeyRecorderView::keyReleaseEvent(QKeyEvent* event) {
    event->accept();
    deliver(m_capture.keyReleased(event->nativeScanCode(), event->isAutoRepeat()));
}

void KeyRecorderView::focusOutEvent(QFocusEvent* event) {
    // Releases are no longer seen: a modifier still counted as held would stick to later keys.
    m_capture.reset();
    QWidget::focusOutEvent(event);
}

void KeyRecorderView::deliver(const KeyCapture::Result& result) {
    switch (result.kind) {
    case KeyCapture::Result::Kind::captured:
        Q_EMIT captured(result.config);
        break;
    case KeyCapture::Result::Kind::cancelled:
        Q_EMIT cancelled();
        break;
    case KeyCapture::Result::Kind::none:
        break;
    }
}

void KeyRecorderView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(1, 1, -1, -1);
    QPainterPath path;
    path.addRoundedRect(box, 6, 6);
    painter.fillPath(path, Color::withOpacity(Color::qvAccent(), 0.05));
    QPen pen(Color::qvAccent(), 2);
    pen.setMiterLimit(10);
    painter.strokePath(path, pen);
}

} // namespace quorvel
