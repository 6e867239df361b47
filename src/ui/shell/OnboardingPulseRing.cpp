/*
 * Draws a fixed 138 px square. It holds a blue ring whose size and opacity come from the last
 * pulse passed to `setPulse`, with a 64 px pointing-hand symbol centred on top.
 */
#include "ui/shell/OnboardingPulseRing.h"

#include "ui/design/Color.h"
#include "ui/design/SymbolIcons.h"

#include <QPainter>

namespace quorvel {

namespace {
constexpr double ringDiameter = 96;
constexpr int handSize = 64;
// Room for the ring at its largest (1.4 × 96 plus its line).
constexpr int side = 138;
} // namespace

OnboardingPulseRing::OnboardingPulseRing(QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("onboardingPulseRing"));
    setAttribute(Qt::WA_TranslucentBackground);
    setFixedSize(side, side);
}

QSize OnboardingPulseRing::sizeHint() const {
    return QSize(side, side);
}

void OnboardingPulseRing::setPulse(OnboardingAnimationCurves::Pulse pulse) {
    m_pulse = pulse;
    update();
}

void OnboardingPulseRing::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPointF centre = QRectF(rect()).center();
    // At zero opacity the ring is skipped and only the hand is drawn.
    if (m_pulse.opacity > 0) {
        // The line scales with the ring, as a scaled view's stroke does.
        const double diameter = ringDiameter * m_pulse.scale;
        painter.setPen(QPen(Color::withOpacity(Color::systemBlue(), m_pulse.opacity), 2 * m_pulse.scale));
        painter.setBrush(Qt::NoBrush);
        // The pen straddles the path, so the radius is pulled in by half the pen width. At scale 1
        // the radius is 47, and the 2 px pen reaches out to 48, which is half of 96.
        painter.drawEllipse(centre, diameter / 2 - m_pulse.scale, diameter / 2 - m_pulse.scale);
    }
    const QPixmap hand = SymbolIcons::pixmap(QStringLiteral("hand.point.up.fill"), handSize,
                                             Color::systemBlue(), devicePixelRatioF());
    painter.drawPixmap(QPointF(centre.x() - handSize / 2.0, centre.y() - handSize / 2.0), hand);
}

} // namespace quorvel
