/*
 * Paints the submit button itself: a rounded accent fill, dimmed when disabled, with either the
 * title or a turning ring drawn on it. setLoading starts or stops a looping animation whose every
 * value repaints the button.
 */
#include "ui/shell/LoginSubmitButton.h"

#include "ui/design/ButtonKeys.h"
#include "ui/design/Color.h"
#include "ui/design/Font.h"

#include <QPainter>
#include <QVariantAnimation>

namespace quorvel {

LoginSubmitButton::LoginSubmitButton(QWidget* parent)
    : QPushButton(parent)
    , m_spin(new QVariantAnimation(this)) {
    setFont(Font::qvBodyMedium());
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_spin->setStartValue(0.0);
    m_spin->setEndValue(360.0);
    m_spin->setDuration(900);
    // A loop count of -1 repeats forever, until setLoading(false) stops it.
    m_spin->setLoopCount(-1);
    connect(m_spin, &QVariantAnimation::valueChanged, this, qOverload<>(&QWidget::update));
}

void LoginSubmitButton::setLoading(bool loading) {
    // Repeated calls do nothing, so the animation is never restarted partway through a turn.
    if (m_loading == loading)
        return;
    m_loading = loading;
    if (loading)
        m_spin->start();
    else
        m_spin->stop();
    update();
}

QSize LoginSubmitButton::sizeHint() const {
    // The 32 points are 16 of padding on each side of the title, and the height is always the
    // fixed constant.
    return QSize(fontMetrics().horizontalAdvance(text()) + 32, height);
}

QSize LoginSubmitButton::minimumSizeHint() const {
    // At its smallest the button is a 40 x 40 square.
    return QSize(height, height);
}

void LoginSubmitButton::keyPressEvent(QKeyEvent* event) {
    // ButtonKeys handles Return; every other key gets QPushButton's usual handling.
    if (ButtonKeys::pressOnReturn(*this, event))
        return;
    QPushButton::keyPressEvent(event);
}

void LoginSubmitButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box = rect();
    painter.setPen(Qt::NoPen);
    painter.setBrush(isEnabled() ? Color::qvAccent() : Color::withOpacity(Color::qvAccent(), dimmedOpacity));
    painter.drawRoundedRect(box, cornerRadius, cornerRadius);

    const QColor foreground = Color::qvBackground();
    if (m_loading) {
        // A small ring with a quarter missing, turning.
        const double side = 16;
        const QRectF ring(box.center().x() - side / 2, box.center().y() - side / 2, side, side);
        painter.setPen(QPen(foreground, 2, Qt::SolidLine, Qt::RoundCap));
        painter.setBrush(Qt::NoBrush);
        // QPainter angles are in sixteenths of a degree, and a negative start turns clockwise. For
        // example, a value of 90 gives -1440. The arc spans 270 degrees, which leaves a quarter of
        // the ring open.
        const int start = int(-m_spin->currentValue().toDouble() * 16);
        painter.drawArc(ring, start, 270 * 16);
        // While loading, neither the title nor the focus ring is drawn.
        return;
    }
    painter.setPen(foreground);
    painter.setFont(font());
    painter.drawText(box, Qt::AlignCenter, text());
    if (hasFocus()) {
        painter.setPen(QPen(Color::withOpacity(Color::qvBackground(), 0.5), 1, Qt::DotLine));
        painter.setBrush(Qt::NoBrush);
        // The focus outline is inset by 3 points, with its radius reduced by 3, so its corners
        // stay parallel to the fill's corners.
        painter.drawRoundedRect(box.adjusted(3, 3, -3, -3), cornerRadius - 3, cornerRadius - 3);
    }
}

} // namespace quorvel
