/*
 * Paints twelve dots for the wizard steps, left to right in enum order, with a divider before the
 * step whose raw value is 6. Every dot up to and including the current step takes the accent
 * colour; later dots take the tertiary text colour.
 */
#include "ui/shell/OnboardingProgressDots.h"

#include "ui/design/Color.h"

#include <QPainter>
#include <QPainterPath>

namespace quorvel {

namespace {
constexpr int dividerWidth = 1;
constexpr int dividerHeight = 10;
constexpr int dividerPadding = 2;
constexpr int firstGroupSize = 6;
} // namespace

OnboardingProgressDots::OnboardingProgressDots(OnboardingStep current, QWidget* parent)
    : QWidget(parent)
    , m_current(current) {
    setObjectName(QStringLiteral("onboardingProgressDots"));
    setAttribute(Qt::WA_TranslucentBackground);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void OnboardingProgressDots::setCurrentStep(OnboardingStep step) {
    // Returns early so that an unchanged step schedules no repaint.
    if (m_current == step)
        return;
    m_current = step;
    update();
}

QSize OnboardingProgressDots::sizeHint() const {
    const int dots = static_cast<int>(allOnboardingSteps.size());
    // The divider takes 5 px: a 1 px line plus 2 px of padding on each side. With 7 px dots and 6
    // px gaps, the width is 12×7 + 5 + 12×6 = 161, and the height is the divider's 10.
    const int divider = dividerWidth + 2 * dividerPadding;
    // Twelve dots and the divider, with the row's spacing between each neighbour.
    return QSize(dots * dotSize + divider + dots * spacing, dividerHeight);
}

void OnboardingProgressDots::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    const double middle = height() / 2.0;
    // Centres the row when the widget is wider than its hint. At the fixed 161 px width, x starts
    // at 0.
    double x = (width() - sizeHint().width()) / 2.0;
    for (OnboardingStep step : allOnboardingSteps) {
        const int raw = onboardingStepRawValue(step);
        if (raw == firstGroupSize) {
            x += dividerPadding;
            painter.setBrush(Color::qvBorder());
            painter.drawRoundedRect(QRectF(x, middle - dividerHeight / 2.0, dividerWidth, dividerHeight), 1,
                                    1);
            x += dividerWidth + dividerPadding + spacing;
        }
        painter.setBrush(raw <= onboardingStepRawValue(m_current) ? Color::qvAccent()
                                                                  : Color::qvTextTertiary());
        painter.drawEllipse(QRectF(x, middle - dotSize / 2.0, dotSize, dotSize));
        x += dotSize + spacing;
    }
}

} // namespace quorvel
