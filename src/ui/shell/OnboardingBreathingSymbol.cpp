#include "ui/shell/OnboardingBreathingSymbol.h"

#include "ui/design/SymbolIcons.h"

#include <QPainter>

#include <cmath>

namespace quorvel {

OnboardingBreathingSymbol::OnboardingBreathingSymbol(const QString& symbol, int pixelSize,
                                                     const QColor& color, QWidget* parent)
    : QWidget(parent)
    , m_symbol(symbol)
    , m_pixelSize(pixelSize)
    , m_color(color) {
    setAttribute(Qt::WA_TranslucentBackground);
    setFixedSize(sizeHint());
}

// Room for the symbol at 110 %, so the breath (up to 105 %) is never cut.
QSize OnboardingBreathingSymbol::sizeHint() const {
    const int side = static_cast<int>(std::ceil(m_pixelSize * 1.1));
    return QSize(side, side);
}

void OnboardingBreathingSymbol::setScale(double scale) {
    m_scale = scale;
    update();
}

void OnboardingBreathingSymbol::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // Rendered once at the largest scale, then drawn smaller, so the breath stays smooth.
    const QPixmap pixmap = SymbolIcons::pixmap(m_symbol, width(), m_color, devicePixelRatioF());
    const double side = m_pixelSize * m_scale;
    const QPointF centre = QRectF(rect()).center();
    painter.drawPixmap(QRectF(centre.x() - side / 2, centre.y() - side / 2, side, side), pixmap,
                       QRectF(QPointF(0, 0), pixmap.size()));
}

} // namespace quorvel
