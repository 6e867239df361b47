#pragma once

#include <QIcon>
#include <QPixmap>
#include <QSize>

namespace quorvel {

/// The application's own artwork (SVGs in the program's resources, ":/quorvel/..."):
/// - the logo: the mark followed by the name, wide (about 4.5 : 1), drawn in the sidebar;
/// - the mark: the square application icon, for the login page, onboarding and the desktop entry;
/// - the tray icon: a monochrome white mark for dark panels.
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
    static QIcon trayIcon();

    static inline const QString logoPath = QStringLiteral(":/quorvel/logo.svg");
    static inline const QString markPath = QStringLiteral(":/quorvel/mark.svg");
    static inline const QString trayIconPath = QStringLiteral(":/quorvel/tray.svg");
};

} // namespace quorvel
