/*
 * Draws three rounded bars whose heights follow the microphone level. Each bar eases from a start
 * height in m_from to a target in m_to. setLevel records new targets and, when the bars were at
 * rest, restarts the m_since clock. The 16 ms timer only asks for repaints, and paintEvent reads
 * each bar's current height from barHeight. startFrames runs the timer only when some start and
 * target differ and the widget is visible, and the show and hide events call it again or stop the
 * timer.
 */
#include "ui/shell/MenuLevelBars.h"

#include "ui/design/Color.h"
#include "ui/shell/MenuBarViewModel.h"

#include <QPainter>
#include <QPainterPath>

namespace quorvel {

MenuLevelBars::MenuLevelBars(QWidget* parent)
    : QWidget(parent) {
    setFixedSize(sizeHint());
    for (int i = 0; i < 3; ++i)
        m_from[std::size_t(i)] = m_to[std::size_t(i)] = MenuBarViewModel::barHeight(i, 0);
    m_frames.setInterval(16);
    connect(&m_frames, &QTimer::timeout, this, qOverload<>(&QWidget::update));
}

double MenuLevelBars::barHeight(int index) const {
    const auto i = std::size_t(index);
    // If the ends are equal, or the clock has never started, the target comes back as it is.
    // Otherwise the view model works out the height from the time since the current leg began.
    if (m_from[i] == m_to[i] || !m_since.isValid())
        return m_to[i];
    return MenuBarViewModel::animatedBarHeight(index, m_from[i], m_to[i],
                                               std::chrono::milliseconds(m_since.elapsed()));
}

void MenuLevelBars::setLevel(float level) {
    if (m_level == level)
        return;
    m_level = level;
    // Levels come faster than a bar's leg: bars in motion keep their legs and head for the newest
    // height; bars at rest set off from where they stand. Off screen the new heights apply at once.
    const bool moving = isAnimating();
    for (int i = 0; i < 3; ++i) {
        const auto bar = std::size_t(i);
        const double to = MenuBarViewModel::barHeight(i, level);
        // When hidden, the start equals the target, so startFrames below leaves the timer stopped
        // and the next paint shows the new height.
        if (!isVisible())
            m_from[bar] = to;
        else if (!moving)
            m_from[bar] = m_to[bar];
        m_to[bar] = to;
    }
    // Only a new leg resets the clock. A retarget keeps the elapsed time, so bars already in
    // motion don't jump back to the start of their curve.
    if (!moving)
        m_since.start();
    startFrames();
    update();
}

void MenuLevelBars::startFrames() {
    const bool moving = m_from != m_to;
    if (moving && isVisible())
        m_frames.start();
    else
        m_frames.stop();
}

void MenuLevelBars::showEvent(QShowEvent* event) {
    startFrames();
    QWidget::showEvent(event);
}

void MenuLevelBars::hideEvent(QHideEvent* event) {
    m_frames.stop();
    QWidget::hideEvent(event);
}

void MenuLevelBars::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Color::of(ColorToken::qvDanger));
    for (int i = 0; i < 3; ++i) {
        // Heights are clamped to the widget's height. The 3 px bars sit at x 0, 5 and 10, so the
        // last one ends at 13, the hinted width.
        const double h = std::min<double>(barHeight(i), height());
        painter.drawRoundedRect(QRectF(i * 5.0, (height() - h) / 2.0, 3.0, h), 1, 1);
    }
}

} // namespace quorvel
