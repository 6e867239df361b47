#include "app/DashboardOpener.h"

#include <QDebug>
#include <QGuiApplication>
#include <QScreen>

namespace quorvel {

DashboardOpener::DashboardOpener(std::function<std::unique_ptr<WindowRouter>()> makeWindow)
    : m_makeWindow(std::move(makeWindow)) {}

DashboardOpener::~DashboardOpener() = default;

void DashboardOpener::open() {
    if (!m_window) {
        qInfo().noquote() << "[AppDelegate] Opening dashboard";
        m_window = m_makeWindow();
        applyFlags();
        if (QScreen* screen = QGuiApplication::primaryScreen()) {
            QRect frame(QPoint(), m_window->size());
            frame.moveCenter(screen->availableGeometry().center());
            m_window->move(frame.topLeft());
        }
    } else if (!m_window->isVisible()) {
        // Closed earlier: it comes back as new, on Home with fresh pages.
        m_window->renew();
    }
    if (m_window->isMinimized())
        m_window->showNormal();
    else
        m_window->show();
    m_window->raise();
    m_window->activateWindow();
}

void DashboardOpener::setShowInDock(bool showInDock) {
    if (m_showInDock == showInDock)
        return;
    m_showInDock = showInDock;
    applyFlags();
}

void DashboardOpener::close() {
    m_window.reset();
}

void DashboardOpener::applyFlags() {
    if (!m_window)
        return;
    const bool visible = m_window->isVisible();
    // Qt maps a tool window to _NET_WM_WINDOW_TYPE_UTILITY, which task bars do not list.
    m_window->setWindowFlag(Qt::Tool, !m_showInDock);
    if (visible)
        m_window->show();
}

} // namespace quorvel
