/*
 * Animates three dots. A chain of one-shot clock calls advances the bright dot each interval and
 * restarts a fade animation, and paintEvent reads the fade's progress through opacityOf. Showing
 * the widget resets the walk to dot 0 and starts the chain. Hiding or destroying the widget
 * cancels the pending call and the fade.
 */
#include "ui/dashboard/TypingIndicator.h"

#include "ui/design/Color.h"
#include "ui/design/Painting.h"

#include <QPainter>
#include <QVariantAnimation>

namespace quorvel {

TypingIndicator::TypingIndicator(int dotSize, std::chrono::milliseconds interval, Clock* clock,
                                 QWidget* parent)
    : QWidget(parent)
    , m_dotSize(dotSize)
    , m_interval(interval)
    , m_clock(clock)
    , m_fade(new QVariantAnimation(this)) {
    setObjectName(QStringLiteral("supportTypingIndicator"));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    m_fade->setStartValue(0.0);
    m_fade->setEndValue(1.0);
    m_fade->setEasingCurve(QEasingCurve::InOutQuad);
    // The fade ends 50 ms before the next step and is clamped at 0, so a 350 ms interval fades
    // over 300 ms.
    m_fade->setDuration(int(std::max<qint64>(0, (interval - std::chrono::milliseconds(50)).count())));
    connect(m_fade, &QVariantAnimation::valueChanged, this, qOverload<>(&QWidget::update));
}

TypingIndicator::~TypingIndicator() {
    // The pending clock call captures this, so it is cancelled before the object goes away.
    stop();
}

QSize TypingIndicator::sizeHint() const {
    return QSize(12 * 2 + 3 * m_dotSize + 2 * dotSpacing, 8 * 2 + m_dotSize);
}

void TypingIndicator::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Cancels any chain already pending, so a second show does not run two chains.
    stop();
    m_phase = 0;
    m_previousPhase = 0;
    scheduleStep();
}

void TypingIndicator::hideEvent(QHideEvent* event) {
    stop();
    QWidget::hideEvent(event);
}

void TypingIndicator::scheduleStep() {
    m_step = m_clock->callAfter(m_interval, [this]() {
        // The call has fired; clearing its id first keeps stop() from cancelling a spent call.
        m_step.reset();
        m_previousPhase = m_phase;
        m_phase = (m_phase + 1) % 3;
        m_fade->stop();
        m_fade->start();
        update();
        scheduleStep();
    });
}

void TypingIndicator::stop() {
    if (m_step)
        m_clock->cancelCall(*m_step);
    m_step.reset();
    m_fade->stop();
}

double TypingIndicator::opacityOf(int dot) const {
    const auto target = [this](int phase, int index) { return index == phase ? 1.0 : fadedOpacity; };
    if (m_fade->state() != QAbstractAnimation::Running)
        return target(m_phase, dot);
    const double progress = m_fade->currentValue().toDouble();
    // Blends between the previous and current targets: halfway from phase 0 to phase 1, dots 0 and
    // 1 are both at 0.65 and dot 2 stays at 0.3.
    return target(m_previousPhase, dot) + (target(m_phase, dot) - target(m_previousPhase, dot)) * progress;
}

void TypingIndicator::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    Painting::roundedBox(painter, rect(), cornerRadius, Color::qvSurface(), Color::qvBorder());
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    const double top = (height() - m_dotSize) / 2.0;
    for (int dot = 0; dot < 3; ++dot) {
        painter.setBrush(Color::withOpacity(Color::qvTextTertiary(), opacityOf(dot)));
        painter.drawEllipse(QRectF(12 + dot * (m_dotSize + dotSpacing), top, m_dotSize, m_dotSize));
    }
}

} // namespace quorvel
