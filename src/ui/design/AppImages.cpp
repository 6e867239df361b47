#include "ui/design/AppImages.h"

#include <QGuiApplication>
#include <QPainter>
#include <QSvgRenderer>

#include <cmath>

namespace quorvel {

namespace {
qreal effectiveRatio(qreal ratio) {
    if (ratio > 0)
        return ratio;
    if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return app->devicePixelRatio();
    return 1.0;
}

QPixmap renderSvg(const QString& path, QSizeF logical, qreal ratio) {
    QPixmap pixmap(
        QSize(int(std::lround(logical.width() * ratio)), int(std::lround(logical.height() * ratio))));
    pixmap.fill(Qt::transparent);
    pixmap.setDevicePixelRatio(ratio);
    QSvgRenderer renderer(path);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    renderer.render(&painter, QRectF(QPointF(0, 0), logical));
    return pixmap;
}
} // namespace

double AppImages::logoAspectRatio() {
    static const double ratio = [] {
        const QSizeF size = QSvgRenderer(logoPath).defaultSize();
        return size.height() > 0 ? size.width() / size.height() : 1.0;
    }();
    return ratio;
}

QPixmap AppImages::logo(int width, qreal devicePixelRatio) {
    return renderSvg(logoPath, QSizeF(width, width / logoAspectRatio()), effectiveRatio(devicePixelRatio));
}

QPixmap AppImages::mark(int side, qreal devicePixelRatio) {
    return renderSvg(markPath, QSizeF(side, side), effectiveRatio(devicePixelRatio));
}

// Rendered at the usual icon sizes, so the icon needs no SVG icon-engine plugin at run time.
QIcon AppImages::applicationIcon() {
    QIcon icon;
    for (const int side : {16, 22, 24, 32, 48, 64, 128, 256})
        icon.addPixmap(renderSvg(markPath, QSizeF(side, side), 1.0));
    return icon;
}

QIcon AppImages::trayIcon() {
    QIcon icon;
    for (const int side : {16, 22, 24, 32, 48, 64})
        icon.addPixmap(renderSvg(trayIconPath, QSizeF(side, side), 1.0));
    return icon;
}

} // namespace quorvel
