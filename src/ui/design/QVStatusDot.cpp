/*
 * Draws a dot in the state's colour. While StatusDotModel gives the state a halo, it also runs an
 * endless animation whose value becomes the halo's opacity. setState starts or stops that
 * animation through updatePulse. Every colour, size and timing comes from the model.
 */
#include "ui/design/QVStatusDot.h"

#include "ui/design/Color.h"
#include "ui/design/StatusDotModel.h"

#include <QEasingCurve>
#include <QPainter>

namespace quorvel {

namespace {
// One loop is a fade in and a fade out, each eased in and out: a repeating, reversing animation.
qreal fadeInAndOut(qreal progress) {
    // Maps progress 0 to 1 onto an opacity that goes 0, then 1, then 0. At 0.25 it gives
    // ease(0.5), it peaks at 1 when progress is 0.5, and at 0.75 it is back at ease(0.5).
    static const QEasingCurve ease(QEasingCurve::InOutSine);
    return progress < 0.5 ? ease.valueForProgress(progress * 2) : ease.valueForProgress(2 - progress * 2);
}
} // namespace

QVStatusDot::QVStatusDot(RecordingState state, QWidget* parent)
    : QWidget(parent)
    , m_state(state) {
    setFixedSize(sizeHint());
    m_pulse.setStartValue(0.0);
    m_pulse.setEndValue(1.0);
    // The duration is twice haloFadeMs because one loop holds both the fade in and the fade out; a
    // loop count of -1 repeats it until stopped.
    m_pulse.setDuration(2 * StatusDotModel::haloFadeMs);
    m_pulse.setLoopCount(-1);
    QEasingCurve curve;
    curve.setCustomType(&fadeInAndOut);
    m_pulse.setEasingCurve(curve);
    connect(&m_pulse, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        m_haloOpacity = value.toDouble();
        update();
    });
    updatePulse();
}

void QVStatusDot::setState(RecordingState state) {
    if (m_state == state)
        return;
    m_state = state;
    updatePulse();
    update();
}

void QVStatusDot::updatePulse() {
    if (StatusDotModel::haloOpacity(m_state) > 0) {
        // A pulse that is already running is left alone, so calling this again never makes the
        // halo jump back to zero.
        if (m_pulse.state() != QAbstractAnimation::Running)
            m_pulse.start();
    } else {
        m_pulse.stop();
        // Zeroing the opacity at once makes the next paint leave out the halo instead of freezing
        // it at its last value.
        m_haloOpacity = 0;
    }
}

QSize QVStatusDot::sizeHint() const {
    return {StatusDotModel::haloDiameter, StatusDotModel::haloDiameter};
}

void QVStatusDot::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    const QColor color = Color::of(StatusDotModel::colorToken(m_state));
    const QPointF centre = QRectF(rect()).center();
    if (m_haloOpacity > 0) {
        painter.setBrush(Color::withOpacity(color, StatusDotModel::haloFillOpacity * m_haloOpacity));
        const double r = StatusDotModel::haloDiameter / 2.0;
        painter.drawEllipse(centre, r, r);
    }
    painter.setBrush(color);
    const double r = StatusDotModel::dotDiameter / 2.0;
    painter.drawEllipse(centre, r, r);
}

} // namespace quorvel
