#pragma once

#include <QObject>
#include <QPointer>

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
    /// Shows the icon; false when the desktop has no tray.
    bool show();
    MenuBarViewModel& model() const { return *m_model; }
    /// Opens the panel near the pointer, kept on its screen.
    void showPanel();
    MenuBarView* panel() const;

private:
    void rebuildPlainMenu();
    void pasteWhenFocusReturns(int attemptsLeft);

    UserDefaults& m_defaults;
    Actions m_actions;
    std::unique_ptr<MenuBarViewModel> m_model;
    std::unique_ptr<QSystemTrayIcon> m_icon;
    std::unique_ptr<QMenu> m_plainMenu;
    QPointer<MenuBarView> m_panel;
};

} // namespace quorvel
