#include "app/DashboardOpener.h"

#include "app/WindowFit.h"

#include <QCursor>
#include <QDebug>
#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QWindow>

namespace quorvel {

namespace {

// Calls `onFrame` at the window's first exposure, when the window manager has framed it.
class FirstExposure : public QObject {
public:
    FirstExposure(QWindow* window, std::function<void()> onFrame)
        : m_onFrame(std::move(onFrame)) {
        window->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Expose && static_cast<QWindow*>(watched)->isExposed()) {
            watched->removeEventFilter(this);
            m_onFrame();
        }
        return false;
    }

private:
    std::function<void()> m_onFrame;
};

} // namespace

DashboardOpener::DashboardOpener(std::function<std::unique_ptr<WindowRouter>()> makeWindow)
    : m_makeWindow(std::move(makeWindow)) {}

DashboardOpener::~DashboardOpener() = default;

void DashboardOpener::open() {
    if (!m_window) {
        qInfo().noquote() << "[AppDelegate] Opening dashboard";
        m_window = m_makeWindow();
        applyFlags();
        // The window's own screen is unknown before it is mapped: it opens where the pointer is,
        // as window managers place new windows.
        QScreen* screen = QGuiApplication::screenAt(QCursor::pos());
        fitOnScreen(screen ? screen : QGuiApplication::primaryScreen());
        m_window->winId();
        if (QWindow* handle = m_window->windowHandle()) {
            m_frameWatch = std::make_unique<FirstExposure>(handle, [this] {
                fitIfOutside();
                followScreen(screenOfWindow());
            });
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
    QObject::disconnect(m_areaWatch);
    m_frameWatch.reset();
    m_window.reset();
}

QScreen* DashboardOpener::screenOfWindow() const {
    // The screen under the framed window's centre: the window manager may have mapped it on
    // another screen than the one it was fitted to.
    QScreen* screen = QGuiApplication::screenAt(m_window->frameGeometry().center());
    return screen ? screen : m_window->screen();
}

void DashboardOpener::fitIfOutside() {
    // A maximised or full-screen window is the window manager's to fit.
    if (!m_window || !m_window->isVisible() || m_window->isMaximized() || m_window->isFullScreen())
        return;
    QScreen* screen = screenOfWindow();
    if (screen && !screen->availableGeometry().contains(m_window->frameGeometry()))
        fitOnScreen(screen);
}

void DashboardOpener::followScreen(QScreen* screen) {
    QObject::disconnect(m_areaWatch);
    if (!screen)
        return;
    // A panel that starts (or grows) after the window would cover its title bar: fitted again
    // whenever the usable area of its screen changes under it.
    m_areaWatch = QObject::connect(screen, &QScreen::availableGeometryChanged, m_window.get(), [this] {
        fitIfOutside();
        followScreen(screenOfWindow());
    });
}

void DashboardOpener::fitOnScreen(QScreen* screen) {
    if (!screen)
        return;
    // Before an X11 window manager has framed the window its margins are not known: a title bar
    // and borders of a usual size are counted, and the fit is made again once they are.
    QMargins frame = m_window->windowHandle() ? m_window->windowHandle()->frameMargins() : QMargins();
    if (frame.isNull() && QGuiApplication::platformName() == QLatin1String("xcb"))
        frame = QMargins(4, 32, 4, 4);
    const WindowFit fit = WindowFit::into(WindowRouter::wantedMinimumSize, WindowRouter::wantedSize,
                                          screen->availableGeometry(), frame);
    m_window->setMinimumSize(fit.minimum);
    m_window->fitPagesInto(fit.minimum);
    m_window->resize(fit.size);
    m_window->move(fit.topLeft - QPoint(frame.left(), frame.top()));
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
