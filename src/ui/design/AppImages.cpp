#include "ui/design/AppImages.h"

#include <QGuiApplication>
#include <QIconEngine>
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
// Our own pixmaps under the name of a theme icon: a status-notifier tray gets the name (and
// recolours the symbolic icon it finds) and the pixmaps for when it does not.
class NamedIconEngine final : public QIconEngine {
public:
    NamedIconEngine(QIcon pixmaps, QString name)
        : m_pixmaps(std::move(pixmaps))
        , m_name(std::move(name)) {}

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override {
        m_pixmaps.paint(painter, rect, Qt::AlignCenter, mode, state);
    }
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        return m_pixmaps.pixmap(size, mode, state);
    }
    QSize actualSize(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        return m_pixmaps.actualSize(size, mode, state);
    }
    QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override {
        return m_pixmaps.availableSizes(mode, state);
    }
    QString iconName() override { return m_name; }
    QString key() const override { return QStringLiteral("QuorvelNamedIcon"); }
    QIconEngine* clone() const override { return new NamedIconEngine(m_pixmaps, m_name); }

private:
    QIcon m_pixmaps;
    QString m_name;
};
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

QIcon AppImages::trayIcon(TrayShade shade) {
    const QString& path = shade == TrayShade::light ? trayIconPath : darkTrayIconPath;
    QIcon icon;
    for (const int side : {16, 22, 24, 32, 48, 64})
        icon.addPixmap(renderSvg(path, QSizeF(side, side), 1.0));
    // Named only when the theme has the icon (the program is installed): a tray looks the name up
    // and would show nothing for a name it cannot find.
    if (QIcon::hasThemeIcon(trayIconName))
        return QIcon(new NamedIconEngine(icon, trayIconName));
    return icon;
}

AppImages::TrayShade AppImages::trayShadeFor(const QColor& panel) {
    const QColor rgb = panel.toRgb();
    const double luminance = 0.2126 * rgb.redF() + 0.7152 * rgb.greenF() + 0.0722 * rgb.blueF();
    return luminance < 0.5 ? TrayShade::light : TrayShade::dark;
}

} // namespace quorvel
