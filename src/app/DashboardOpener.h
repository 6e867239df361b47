#pragma once

#include "app/WindowRouter.h"

#include <functional>
#include <memory>

class QScreen;

namespace quorvel {

/// Opens the one dashboard window: builds it on first use and afterwards shows, raises and
/// activates the same window, so there is never a second one. Closing the window only hides it.
///
/// "showInDock" off makes it a tool window, which task bars leave out.
///
/// The window opens inside the usable area of the screen under the pointer, at most as large as
/// that area (a small or scaled screen), and is fitted again, on the screen it was mapped on, once
/// the window manager's frame is known and whenever that screen's usable area changes so that
/// the window no longer lies inside it.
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
    void fitOnScreen(QScreen* screen);
    void fitIfOutside();
    void followScreen(QScreen* screen);
    QScreen* screenOfWindow() const;

    std::function<std::unique_ptr<WindowRouter>()> m_makeWindow;
    std::unique_ptr<WindowRouter> m_window;
    bool m_showInDock = true;
    std::unique_ptr<QObject> m_frameWatch;
    QMetaObject::Connection m_areaWatch;
};

} // namespace quorvel
