#pragma once

#include "app/WindowRouter.h"

#include <functional>
#include <memory>

namespace quorvel {

/// Opens the one dashboard window: builds it on first use and afterwards shows, raises and
/// activates the same window, so there is never a second one. Closing the window only hides it.
///
/// "showInDock" off makes it a tool window, which task bars leave out.
///
/// The window opens inside the usable area of the primary screen, at most as large as that area
/// (a small or scaled screen), and is fitted again once the window manager's frame is known.
class DashboardOpener {
public:
    explicit DashboardOpener(std::function<std::unique_ptr<WindowRouter>()> makeWindow);
    ~DashboardOpener();

    void open();
    WindowRouter* window() const { return m_window.get(); }
    void setShowInDock(bool showInDock);
    bool showInDock() const { return m_showInDock; }
    /// Deletes the window (before the services its pages use go away).
    void close();

private:
    void applyFlags();
    void fitOnScreen();

    std::function<std::unique_ptr<WindowRouter>()> m_makeWindow;
    std::unique_ptr<WindowRouter> m_window;
    bool m_showInDock = true;
    std::unique_ptr<QObject> m_frameWatch;
};

} // namespace quorvel
