/*
 * Turns symbol names into square pixmaps and QIcons tinted to one colour. SymbolIcons::pixmap
 * settles the device pixel ratio, looks in a program-wide cache keyed by symbol, size, colour and
 * ratio, and on a miss calls render, which loads the SVG file that SymbolTable names and recolours
 * it. SymbolIconEngine holds a symbol and two colours and calls pixmap for each size and ratio Qt
 * asks for. The cache and the set of reported symbols are function-local statics shared by every
 * caller.
 */
#include "ui/design/SymbolIcons.h"

#include "ui/design/Color.h"
#include "ui/design/SymbolTable.h"

#include <QGuiApplication>
#include <QHash>
#include <QIconEngine>
#include <QLoggingCategory>
#include <QPainter>
#include <QSet>
#include <QSvgRenderer>

#include <cmath>

namespace quorvel {

namespace {

Q_LOGGING_CATEGORY(lcSymbols, "com.quorvel.ui")

qreal effectiveRatio(qreal devicePixelRatio) {
    // A positive ratio is used as given. Zero, which is the header's default, or a negative ratio
    // falls back to the application's ratio, and to 1.0 when the running application is not a
    // QGuiApplication.
    if (devicePixelRatio > 0)
        return devicePixelRatio;
    if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return app->devicePixelRatio();
    return 1.0;
}

QPixmap render(const QString& symbol, int pixelSize, const QColor& color, qreal ratio) {
    // The side in device pixels is rounded: 16 logical pixels at ratio 1.5 give 24. It is at least
    // 1, so a zero or negative size still gives a valid pixmap.
    const int device = std::max(1, int(std::lround(pixelSize * ratio)));
    QPixmap pixmap(device, device);
    pixmap.fill(Qt::transparent);
    // Once the ratio is set, the pixmap measures pixelSize logical pixels, so the drawing below
    // works in logical coordinates.
    pixmap.setDevicePixelRatio(ratio);
    const auto path = SymbolTable::filePath(symbol);
    if (!path) {
        // The warning is logged once per unknown symbol for the life of the program. The
        // transparent pixmap is still returned.
        static QSet<QString> reported;
        if (!reported.contains(symbol)) {
            reported.insert(symbol);
            qCWarning(lcSymbols) << "SymbolIcons: no icon for symbol" << symbol;
        }
        return pixmap;
    }
    QSvgRenderer renderer(*path);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    // The SVG is scaled into the logical square, and the pixmap's ratio maps it onto device
    // pixels.
    renderer.render(&painter, QRectF(0, 0, pixelSize, pixelSize));
    // Symbolic icons are drawn in one grey: keep their shape, take the wanted colour.
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    // With SourceIn, each pixel takes the fill colour at the alpha the SVG left there. Antialiased
    // edges therefore stay soft, and empty areas stay empty.
    painter.fillRect(QRectF(0, 0, pixelSize, pixelSize), color);
    return pixmap;
}

/// Renders at whatever size and ratio a button asks for, so icons stay sharp.
class SymbolIconEngine : public QIconEngine {
public:
    SymbolIconEngine(QString symbol, QColor color, QColor disabledColor)
        : m_symbol(std::move(symbol))
        , m_color(color)
        , m_disabledColor(disabledColor) {}

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State) override {
        // The icon is the largest square that fits and is centred in the rect. A 40 x 24 rect
        // gives side 24, drawn 8 pixels in from the left.
        const int side = std::min(rect.width(), rect.height());
        const QPixmap image =
            SymbolIcons::pixmap(m_symbol, side, colorFor(mode), painter->device()->devicePixelRatioF());
        painter->drawPixmap(
            QRect(rect.x() + (rect.width() - side) / 2, rect.y() + (rect.height() - side) / 2, side, side),
            image);
    }
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        return scaledPixmap(size, mode, state, 1.0);
    }
    QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State, qreal scale) override {
        // A non-square size uses its shorter side, so the result is always square.
        return SymbolIcons::pixmap(m_symbol, std::min(size.width(), size.height()), colorFor(mode), scale);
    }
    QIconEngine* clone() const override { return new SymbolIconEngine(m_symbol, m_color, m_disabledColor); }
    QString key() const override { return QStringLiteral("quorvel-symbol"); }

private:
    // Only Disabled mode changes the colour; Normal, Active and Selected all use m_color.
    QColor colorFor(QIcon::Mode mode) const { return mode == QIcon::Disabled ? m_disabledColor : m_color; }

    QString m_symbol;
    QColor m_color;
    QColor m_disabledColor;
};

} // namespace

QPixmap SymbolIcons::pixmap(const QString& symbol, int pixelSize, const QColor& color,
                            qreal devicePixelRatio) {
    const qreal ratio = effectiveRatio(devicePixelRatio);
    // Pixmaps are never evicted, so the cache grows with each distinct mix of symbol, size, colour
    // and ratio.
    const QString key = QStringLiteral("%1|%2|%3|%4").arg(symbol).arg(pixelSize).arg(color.rgba()).arg(ratio);
    static QHash<QString, QPixmap> cache;
    const auto it = cache.constFind(key);
    if (it != cache.constEnd())
        return *it;
    // A miss for an unknown symbol is cached as well, so its transparent pixmap is made only once
    // per key.
    QPixmap result = render(symbol, pixelSize, color, ratio);
    cache.insert(key, result);
    return result;
}

QIcon SymbolIcons::icon(const QString& symbol, const QColor& color, const QColor& disabledColor) {
    // An invalid disabledColor, such as the default QColor(), falls back to qvTextTertiary. The
    // QIcon takes ownership of the engine.
    return QIcon(new SymbolIconEngine(symbol, color,
                                      disabledColor.isValid() ? disabledColor : Color::qvTextTertiary()));
}

// True only when filePath returns a path. For Adwaita rows this also means the file was found on
// disk.
bool SymbolIcons::isAvailable(const QString& symbol) {
    return SymbolTable::filePath(symbol).has_value();
}

} // namespace quorvel
