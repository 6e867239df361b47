#include "ui/shell/GlowingRingView.h"

#include <QDateTime>
#include <QPainter>
#include <QPainterPath>

namespace quorvel {

namespace {

// Seconds since 1 January 2001 UTC: the wobble's phase is a function of absolute time, so the
// ring on the onboarding page and the indicator move alike.
double ringSeconds() {
    constexpr qint64 referenceMs = 978'307'200'000;
    return static_cast<double>(QDateTime::currentMSecsSinceEpoch() - referenceMs) / 1000.0;
}

QPainterPath outline(const QPolygonF& polygon) {
    QPainterPath path;
    path.addPolygon(polygon);
    path.closeSubpath();
    return path;
}

} // namespace

GlowingRingView::GlowingRingView(QWidget* parent)
    : QWidget(parent) {
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    m_frameTimer.setInterval(16);
    connect(&m_frameTimer, &QTimer::timeout, this, &GlowingRingView::advanceFrame);
    m_frameTime = ringSeconds();
}

void GlowingRingView::advanceFrame() {
    m_frameTime = ringSeconds();
    update();
}

void GlowingRingView::setGlow(bool glow) {
    if (m_glow == glow)
        return;
    m_glow = glow;
    update();
}

void GlowingRingView::setModel(GlowingRingModel model) {
    m_model = model;
    update();
}

void GlowingRingView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    m_frameTimer.start();
    advanceFrame();
}

void GlowingRingView::hideEvent(QHideEvent* event) {
    m_frameTimer.stop();
    QWidget::hideEvent(event);
}

void GlowingRingView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    paintFrame(painter);
}

void GlowingRingView::paintFrame(QPainter& painter) const {
    painter.setRenderHint(QPainter::Antialiasing, m_glow);
    const QSizeF size = this->size();
    const double s = GlowingRingModel::scale(size);
    const double t = m_frameTime;
    const auto& palette = m_model.palette();
    // QPainter has no blur filter: the glow is a few widening strokes of falling opacity, which
    // reads the same at 48 points and costs far less than blurring an offscreen image per frame.
    for (int layer = 0; m_glow && layer < GlowingRingModel::layerCount; ++layer) {
        const QPainterPath path = outline(m_model.layerPath(layer, size, t));
        const double opacity = 0.5 * GlowingRingModel::layerOpacity[static_cast<size_t>(layer)];
        for (int spread = 3; spread >= 1; --spread) {
            QColor colour = palette[static_cast<size_t>(layer)];
            colour.setAlphaF(static_cast<float>(opacity / (spread + 1)));
            painter.setPen(
                QPen(colour, 2.5 * s + 1.5 * s * spread, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            painter.drawPath(path);
        }
    }
    for (int layer = 0; layer < GlowingRingModel::layerCount; ++layer) {
        QColor colour = palette[static_cast<size_t>(layer)];
        if (m_glow)
            colour.setAlphaF(static_cast<float>(GlowingRingModel::layerOpacity[static_cast<size_t>(layer)]));
        painter.setPen(QPen(colour, 1.8 * s, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter.drawPath(outline(m_model.layerPath(layer, size, t)));
    }
}

} // namespace quorvel
