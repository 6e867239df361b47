// The tray icon reads on light and dark panels: the image picked for a panel's colour contrasts
// with it, and an installed symbolic icon lends the icon its name.
#include "ui/design/AppImages.h"

#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace quorvel::test {
namespace {

double luminance(QColor colour) {
    return 0.2126 * colour.redF() + 0.7152 * colour.greenF() + 0.0722 * colour.blueF();
}

// The mean colour of the icon's painted pixels at 22 pixels.
QColor inkOf(const QIcon& icon) {
    const QImage image = icon.pixmap(22).toImage().convertToFormat(QImage::Format_ARGB32);
    double sum = 0;
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            if (pixel.alpha() > 200) {
                sum += luminance(pixel);
                ++count;
            }
        }
    }
    const int grey = count ? int(255 * sum / count) : 0;
    return QColor(grey, grey, grey);
}

TEST(TrayIcon, ThePickedImageContrastsWithThePanel) {
    const QColor panels[] = {Qt::white,
                             QColor(0xf0, 0xf0, 0xf0),
                             QColor(0xd6, 0xd6, 0xd6),
                             QColor(0x8a, 0xa8, 0xd0),
                             QColor(0x60, 0x60, 0x60),
                             QColor(0x2b, 0x2b, 0x2b),
                             Qt::black};
    for (const QColor& panel : panels) {
        const QColor ink = inkOf(AppImages::trayIcon(AppImages::trayShadeFor(panel)));
        EXPECT_GT(std::abs(luminance(ink) - luminance(panel)), 0.4) << panel.name().toStdString();
    }
}

TEST(TrayIcon, CarriesTheSymbolicNameOnlyWhenTheThemeHasIt) {
    EXPECT_TRUE(AppImages::trayIcon().name().isEmpty());

    QTemporaryDir themes;
    const QString folder = themes.filePath(QStringLiteral("hicolor/scalable/status"));
    ASSERT_TRUE(QDir().mkpath(folder));
    QFile index(themes.filePath(QStringLiteral("hicolor/index.theme")));
    ASSERT_TRUE(index.open(QIODevice::WriteOnly));
    index.write("[Icon Theme]\nName=Hicolor\nDirectories=scalable/status\n\n"
                "[scalable/status]\nSize=16\nMinSize=8\nMaxSize=512\nType=Scalable\n");
    index.close();
    ASSERT_TRUE(QFile::copy(QStringLiteral(QUORVEL_SOURCE_DIR "/src/ui/design/resources/tray-symbolic.svg"),
                            folder + QStringLiteral("/quorvel-tray-symbolic.svg")));
    const QStringList searchPaths = QIcon::themeSearchPaths();
    const QString themeName = QIcon::themeName();
    // The other tests of this program see the icon theme as it was, also after a failure here.
    const auto restore = qScopeGuard([&] {
        QIcon::setThemeSearchPaths(searchPaths);
        QIcon::setThemeName(themeName);
    });
    QIcon::setThemeSearchPaths(QStringList{themes.path()} + searchPaths);
    QIcon::setThemeName(QStringLiteral("hicolor"));

    for (const auto shade : {AppImages::TrayShade::light, AppImages::TrayShade::dark}) {
        const QIcon icon = AppImages::trayIcon(shade);
        EXPECT_EQ(icon.name(), AppImages::trayIconName);
        // Our own pixels, for trays that draw the pixmap.
        EXPECT_EQ(luminance(inkOf(icon)) > 0.5, shade == AppImages::TrayShade::light);
    }
}

} // namespace
} // namespace quorvel::test
