#pragma once

#include "app/DashboardOpener.h"
#include "base/Clock.h"
#include "base/PerfTimer.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>

#include <memory>

namespace quorvel {

class AuthService;
class DesktopNotifications;
class ErrorNotifier;
class FeedUpdater;
class SharedAppServices;
class TrayController;
class XdgAutostartLoginItems;

/// The program's start-up and the window it opens. `run()` goes through the launch steps in
/// their order:
///   1. the shared services (the controller, then the store);
///   2. the task-bar entry from "showInDock" (off only for a stored false);
///   3. the store handed to the controller;  4. the controller's set-up;
///   5. the launch audit entry;  6. the retention purge (once now, then daily);
///   7. "[AppDelegate] Initialization complete — isOnboardingComplete=…";
///   8. the autostart entry and the updater stand-ins the settings page works with;
///   then the tray icon, and
///   9. the first dashboard (FirstDashboard): none when onboarding is complete and a key or a
///      signed-in user exists and the tray is there, else the window 0.2 s later.
/// `prepareToQuit()` runs once on the way out (any quit path): it stops a recording and wipes it,
/// with every recording a stop still waits on.
/// Main thread.
class AppLaunch : public QObject {
    Q_OBJECT
public:
    struct Options {
        Clock* clock = &Clock::system();
        /// Started when the process started; the "[PERF] " launch line reads it.
        PerfTimer sinceStart;
    };

    AppLaunch(SharedAppServices& services, Options options, QObject* parent = nullptr);
    ~AppLaunch() override;

    /// The application-wide settings of the program (names, closing the last window never quits).
    static void configureApplication();

    void run();
    /// Shows the one dashboard window, building it the first time.
    void openDashboard();
    DashboardOpener& dashboard() { return m_opener; }
    bool hasTray() const { return m_hasTray; }
    /// Stops and wipes a recording in progress and every recording a stop still holds. Called
    /// from aboutToQuit.
    void prepareToQuit();
    /// Deletes the windows and the tray, before the services go.
    void closeWindows();

private:
    std::unique_ptr<WindowRouter> makeWindow();
    QWidget* makeDashboardPage();
    WindowRoute::Facts facts() const;
    static QCoro::Task<WindowRoute::Facts> factsOnceLoaded(AuthService* auth, QPointer<AppLaunch> self);

    SharedAppServices& m_shared;
    Options m_options;
    DashboardOpener m_opener;
    std::unique_ptr<XdgAutostartLoginItems> m_loginItems;
    std::unique_ptr<FeedUpdater> m_updater;
    std::unique_ptr<TrayController> m_tray;
    std::unique_ptr<DesktopNotifications> m_notifications;
    std::unique_ptr<ErrorNotifier> m_errorNotifier;
    bool m_hasTray = false;
};

} // namespace quorvel
