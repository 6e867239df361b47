#pragma once

#include <QObject>
#include <QPointer>
#include <QTimer>

#include "ui/design/AppImages.h"

#include <functional>
#include <memory>

class QMenu;
class QSystemTrayIcon;

namespace quorvel {

class AppState;
class MenuBarView;
class MenuBarViewModel;
class UserDefaults;

/// The tray icon and its two menus. A left click opens the menu panel (MenuBarView) as a
/// frameless popup near the pointer, kept on the screen; a right click opens a plain menu with
/// the same entries, because status-notifier hosts show only plain menus for the right button.
/// The plain menu is rebuilt each time it opens, so it always shows the current state.
///
/// The icon is white or dark grey after the colour of the panel it docked in (read from the
/// screen around it), white until that is known; trays that recolour symbolic icons get its name.
///
/// Paste closes the popup first and types once the focus is back in the application the user
/// came from: typed into our own popup, the text would be lost.
class TrayController : public QObject {
    Q_OBJECT
public:
    struct Actions {
        std::function<void()> openDashboard;
        /// Types the last transcript again (the controller's paste-last).
        std::function<void()> pasteLast;
        std::function<void()> quit;
    };

    TrayController(UserDefaults& defaults, Actions actions, QObject* parent = nullptr);
    ~TrayController() override;

    /// Follows the controller's state, level, last transcript and error message.
    void bind(AppState& appState);
    /// Shows the icon, now or as soon as a tray appears; false when the desktop has no tray yet.
    bool show();
    MenuBarViewModel& model() const { return *m_model; }
    /// Opens the panel near the pointer, kept on its screen.
    void showPanel();
    MenuBarView* panel() const;
    QSystemTrayIcon* icon() const { return m_icon.get(); }
    AppImages::TrayShade shade() const { return m_shade; }
    /// Reads the panel's colour around the docked icon and picks the image for it; false while
    /// the icon is not docked where it can be seen.
    bool matchPanel();
    /// The greyed menu items one status line may take; a longer line ends in "…".
    static constexpr int maxStatusItemLines = 6;

private:
    void rebuildPlainMenu();
    void pasteWhenFocusReturns(int attemptsLeft);

    UserDefaults& m_defaults;
    Actions m_actions;
    std::unique_ptr<MenuBarViewModel> m_model;
    std::unique_ptr<QSystemTrayIcon> m_icon;
    std::unique_ptr<QMenu> m_plainMenu;
    QPointer<MenuBarView> m_panel;
    AppImages::TrayShade m_shade = AppImages::TrayShade::light;
    QTimer m_panelCheck;
    int m_panelChecks = 0;
    int m_panelReads = 0;
};

} // namespace quorvel
