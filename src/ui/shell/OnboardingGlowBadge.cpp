/*
 * Widgets that paint a cached blurred circle from OnboardingGlow with an image centred over it.
 * The two factories fix the sizes, colours and object names for the logo mark and the privacy
 * lock. Each paint asks for the glow at the widget's current device pixel ratio, so repeated
 * paints reuse the cached image and a change of ratio gets its own.
 */
#include "ui/shell/OnboardingGlowBadge.h"

#include "ui/design/AppImages.h"
#include "ui/design/Color.h"
#include "ui/design/SymbolIcons.h"
#include "ui/shell/OnboardingGlow.h"

#include <QPainter>

namespace quorvel {

// The widget is larger than the glowing circle's frame so the blur fades out inside it rather
// than being cut at the frame's edge.
OnboardingGlowBadge* OnboardingGlowBadge::logoMark(QWidget* parent) {
    // The symbol is empty, so paintEvent draws the application's mark at 80, and the invalid
    // QColor is never used.
    auto* badge =
        new OnboardingGlowBadge(140, Glow{100, 18, Color::withOpacity(Color::systemBlue(), 0.35), 8},
                                QString(), 80, QColor(), parent);
    badge->setObjectName(QStringLiteral("onboardingLogoMark"));
    return badge;
}

OnboardingGlowBadge* OnboardingGlowBadge::privacyLock(QWidget* parent) {
    auto* badge =
        new OnboardingGlowBadge(160, Glow{100, 0, Color::withOpacity(Color::systemPurple(), 0.3), 20},
                                QStringLiteral("lock.shield.fill"), 64, Color::systemPurple(), parent);
    badge->setObjectName(QStringLiteral("onboardingPrivacyLock"));
    return badge;
}

OnboardingGlowBadge::OnboardingGlowBadge(int side, Glow glow, QString symbol, int foregroundSize,
                                         QColor foregroundColor, QWidget* parent)
    : QWidget(parent)
    , m_side(side)
    , m_glow(std::move(glow))
    , m_symbol(std::move(symbol))
    , m_foregroundSize(foregroundSize)
    , m_foregroundColor(std::move(foregroundColor)) {
    setAttribute(Qt::WA_TranslucentBackground);
    setFixedSize(side, side);
}

void OnboardingGlowBadge::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const qreal dpr = devicePixelRatioF();
    const QPointF centre = QRectF(rect()).center();

    // OnboardingGlow caches the image by its parameters, so only the first paint at a given ratio
    // renders and blurs the circle.
    const QImage glow =
        OnboardingGlow::circle(m_glow.diameter, m_glow.lineWidth, m_glow.color, m_glow.blurRadius, dpr);
    const QSizeF glowSize = glow.deviceIndependentSize();
    // The image is placed by its logical size, centred on the widget. Its device pixel ratio maps
    // its pixels onto that size.
    painter.drawImage(QPointF(centre.x() - glowSize.width() / 2, centre.y() - glowSize.height() / 2), glow);

    // An empty m_symbol means the application's mark. Otherwise the named symbol is drawn in
    // m_foregroundColor, both at m_foregroundSize.
    const QPixmap front = m_symbol.isEmpty()
                              ? AppImages::mark(m_foregroundSize, dpr)
                              : SymbolIcons::pixmap(m_symbol, m_foregroundSize, m_foregroundColor, dpr);
    const QSizeF frontSize = front.deviceIndependentSize();
    painter.drawPixmap(QPointF(centre.x() - frontSize.width() / 2, centre.y() - frontSize.height() / 2),
                       front);
}

} // namespace quorvel
