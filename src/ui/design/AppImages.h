#pragma once

#include <QColor>
#include <QIcon>
#include <QPixmap>
#include <QSize>

namespace quorvel {

/// The application's own artwork (SVGs in the program's resources, ":/quorvel/..."):
/// - the logo: the mark followed by the name, wide (about 4.5 : 1), drawn in the sidebar;
/// - the mark: the square application icon, for the login page, onboarding and the desktop entry;
/// - the tray icon: a monochrome mark, white for dark panels and dark grey for light ones, which
///   also carries the name of its symbolic form in the icon theme (`trayIconName`, installed
///   with the program) when the theme has it, so a tray that recolours symbolic icons to its
///   text colour draws it in that colour.
/// Main thread.
class AppImages {
public:
    /// The logo scaled to `width` logical pixels, keeping its aspect ratio.
    static QPixmap logo(int width, qreal devicePixelRatio = 0);
    /// The logo's width : height.
    static double logoAspectRatio();
    /// The square mark, `side` logical pixels wide.
    static QPixmap mark(int side, qreal devicePixelRatio = 0);
    static QIcon applicationIcon();
    /// Which tray image: `light` (white) reads on dark panels, `dark` on light ones.
    enum class TrayShade { light, dark };
    static QIcon trayIcon(TrayShade shade = TrayShade::light);
    /// The image that reads on a panel of this colour.
    static TrayShade trayShadeFor(const QColor& panel);

    static inline const QString logoPath = QStringLiteral(":/quorvel/logo.svg");
    static inline const QString markPath = QStringLiteral(":/quorvel/mark.svg");
    static inline const QString trayIconPath = QStringLiteral(":/quorvel/tray.svg");
    static inline const QString darkTrayIconPath = QStringLiteral(":/quorvel/tray-dark.svg");
    static inline const QString trayIconName = QStringLiteral("quorvel-tray-symbolic");
};

} // namespace quorvel
