/*
 * Brings the application up and owns its long-lived desktop pieces. run applies the task-bar
 * setting, sets up app state, audit logging and data retention, and creates the tray,
 * notifications and error notifier. It then spawns the first-dashboard coroutine, which waits for
 * the stored session to load. Windows come from an opener whose factory, makeWindow, builds a
 * router that picks the login, onboarding or dashboard page from facts(). The router reroutes when
 * the session, the onboarding state or the local-only setting changes. prepareToQuit and
 * closeWindows release the recordings, the clipboard, the windows and the tray at the end.
 */
#include "app/AppLaunch.h"

#include "account/AuthService.h"
#include "app/ErrorNotifier.h"
#include "app/FirstDashboard.h"
#include "app/SharedAppServices.h"
#include "app/TrayController.h"
#include "base/Spawn.h"
#include "core/AppServices.h"
#include "core/AppState.h"
#include "platform/AppConfiguration.h"
#include "platform/BundleInfo.h"
#include "platform/SettingsKeys.h"
#include "platform/UserAccount.h"
#include "platform/UserDefaults.h"
#include "platform/desktop/FeedUpdater.h"
#include "platform/desktop/FreedesktopNotifications.h"
#include "platform/desktop/XdgAutostartLoginItems.h"
#include "privacy/AuditLogger.h"
#include "privacy/DataRetentionManager.h"
#include "speech/audio/AudioRecorder.h"
#include "ui/dashboard/DashboardPages.h"
#include "ui/dashboard/DashboardWindow.h"
#include "ui/design/QVCard.h"
#include "ui/shell/AccountSection.h"
#include "ui/shell/LoginView.h"
#include "ui/shell/OnboardingView.h"
#include "ui/shell/SettingsView.h"

#include <QCoreApplication>
#include <QDebug>
#include <QGuiApplication>

namespace quorvel {

// The opener's factory captures this, which is why the destructor closes the opener's windows
// before the launcher goes away.
AppLaunch::AppLaunch(SharedAppServices& services, Options options, QObject* parent)
    : QObject(parent)
    , m_shared(services)
    , m_options(std::move(options))
    , m_opener([this] { return makeWindow(); }) {}

AppLaunch::~AppLaunch() {
    closeWindows();
}

void AppLaunch::configureApplication() {
    QCoreApplication::setApplicationName(QStringLiteral("Quorvel"));
    QGuiApplication::setDesktopFileName(QStringLiteral("quorvel"));
    // The tray (or, without one, the dashboard) is the way back in: closing a window never quits.
    QGuiApplication::setQuitOnLastWindowClosed(false);
}

void AppLaunch::run() {
    AppState& appState = m_shared.appState();
    UserDefaults& defaults = m_shared.defaults();

    // 2. Only a stored false hides the window from the task bar; anything else shows it.
    const QVariant showInDock = defaults.value(SettingsKeys::showInDock);
    // A missing key or a value that is not a bool leaves the window in the task bar; for example,
    // a stored string "false" still shows it.
    m_opener.setShowInDock(!(showInDock.typeId() == QMetaType::Bool && !showInDock.toBool()));
    // Later changes to the setting arrive through this handler and go straight to the opener.
    m_shared.setActivationPolicyHandler([this](bool show) { m_opener.setShowInDock(show); });

    // 3, 4.
    appState.setModelContainer(&m_shared.modelContainer());
    appState.setup();

    // 5, 6.
    AuditLogger::shared().logAppLaunch();
    DataRetentionManager& retention = DataRetentionManager::shared();
    retention.setUserDefaults(&defaults);
    retention.setTranscriptions(&m_shared.modelContainer().transcriptions());
    retention.startCleanupTimer();

    // 7.
    qInfo().noquote() << QStringLiteral(
                             "[AppDelegate] Initialization complete \u2014 isOnboardingComplete=%1")
                             .arg(appState.isOnboardingComplete() ? QStringLiteral("true")
                                                                  : QStringLiteral("false"));

    // 8.
    m_loginItems = std::make_unique<XdgAutostartLoginItems>();
    m_updater = std::make_unique<FeedUpdater>();

    TrayController::Actions trayActions;
    trayActions.openDashboard = [this] { openDashboard(); };
    // appState is captured by reference, so the tray's actions rely on the shared services
    // outliving the tray, which closeWindows releases.
    trayActions.pasteLast = [&appState] { appState.pasteLastTranscript(); };
    trayActions.quit = [] { QCoreApplication::quit(); };
    m_tray = std::make_unique<TrayController>(defaults, std::move(trayActions));
    m_tray->bind(appState);
    // The panel is rarely open: each new failure also goes to the desktop's notifications.
    m_notifications = std::make_unique<FreedesktopNotifications>();
    // The callback reads the configured key each time it is invoked, so a key set after launch is
    // included; with no key it returns an empty list.
    m_errorNotifier = std::make_unique<ErrorNotifier>(appState, *m_notifications, [] {
        const std::optional<QString> key = AppConfiguration::configuredAPIKey();
        return key ? QStringList{*key} : QStringList();
    });
    // show() reports whether a system tray was available, and that answer is also passed to the
    // first-dashboard run below.
    m_hasTray = m_tray->show();
    if (m_hasTray)
        m_options.sinceStart.step(QStringLiteral("launch"), QStringLiteral("tray shown"));
    else
        qWarning().noquote() << "[AppDelegate] No system tray: the dashboard is the way in";

    // 9. Decided on the loaded session, so a signed-in user never sees the login page flash.
    QPointer<AppLaunch> self(this);
    // The coroutines capture a raw pointer into the shared services and a QPointer to the
    // launcher, which becomes null if the launcher is destroyed first.
    AuthService* auth = &m_shared.authService();
    std::function<QCoro::Task<WindowRoute::Facts>()> finalFacts = [auth, self] {
        return factsOnceLoaded(auth, self);
    };
    // The open callback checks self because the first-dashboard coroutine may still run after the
    // launcher is gone.
    std::function<void()> open = [self] {
        if (self)
            self->openDashboard();
    };
    // A plain function hands the arguments to the coroutine: g++ 12 mishandles lambda
    // temporaries inside a co_await expression.
    spawn([clock = m_options.clock, finalFacts, open,
           tray = m_hasTray] { return FirstDashboard::run(clock, finalFacts, tray, open); },
          QStringLiteral("first dashboard"));
}

QCoro::Task<WindowRoute::Facts> AppLaunch::factsOnceLoaded(AuthService* auth, QPointer<AppLaunch> self) {
    co_await auth->waitUntilLoaded();
    // A launcher destroyed during the wait yields default-constructed facts instead of reading
    // freed members.
    co_return self ? self->facts() : WindowRoute::Facts{};
}

void AppLaunch::openDashboard() {
    m_opener.open();
}

void AppLaunch::prepareToQuit() {
    AudioRecorder& recorder = m_shared.services().audioRecorder();
    if (recorder.isRecording())
        qInfo().noquote() << "[AppDelegate] Quitting during a recording: discarding it";
    // Also the recordings of a stop still waiting for its transcript or its upload.
    recorder.wipeAllRecordings();
    m_shared.services().keepUserClipboard();
}

void AppLaunch::closeWindows() {
    // The window closes first. The notifier, made after the tray and bound to app state, is
    // released before the tray.
    m_opener.close();
    m_errorNotifier.reset();
    m_tray.reset();
}

WindowRoute::Facts AppLaunch::facts() const {
    WindowRoute::Facts facts;
    facts.hasKey = AppConfiguration::configuredAPIKey().has_value();
    AuthService& auth = m_shared.authService();
    facts.signedIn = auth.isAuthenticated();
    // sessionLoading is the inverse of hasLoadedStoredSession, so it is already false in the facts
    // that factsOnceLoaded computes.
    facts.sessionLoading = !auth.hasLoadedStoredSession();
    facts.onboardingComplete = m_shared.appState().isOnboardingComplete();
    facts.localOnly = m_shared.defaults().boolValue(SettingsKeys::localOnlyMode);
    return facts;
}

std::unique_ptr<WindowRouter> AppLaunch::makeWindow() {
    WindowRouter::Pages pages;
    pages.login = [this] {
        auto* login = new LoginView(&m_shared.authService());
        // Queued: the button finishes its own click before the login page is swapped away.
        // As the settings page's switch does: the key first, then the engine follows it.
        connect(
            login, &LoginView::useOnThisComputerRequested, &m_shared.appState(),
            [this] {
                m_shared.defaults().setValue(SettingsKeys::localOnlyMode, true);
                m_shared.appState().setLocalOnlyMode(true);
            },
            Qt::QueuedConnection);
        return login;
    };
    pages.onboarding = [this] { return new OnboardingView(m_shared.appState()); };
    pages.dashboard = [this] { return makeDashboardPage(); };
    // The router gets a callback rather than a snapshot, so every reroute reads the current facts.
    auto window = std::make_unique<WindowRouter>([this] { return facts(); }, std::move(pages));
    WindowRouter* router = window.get();
    AuthService& auth = m_shared.authService();
    // The stored-session load also reroutes while signed out, because it flips sessionLoading.
    connect(&auth, &AuthService::isAuthenticatedChanged, router, &WindowRouter::reroute);
    connect(&auth, &AuthService::storedSessionLoaded, router, &WindowRouter::reroute);
    // Queued: "Get Started" finishes its own click before the wizard is swapped away.
    connect(&m_shared.appState(), &AppState::isOnboardingCompleteChanged, router, &WindowRouter::reroute,
            Qt::QueuedConnection);
    // Local-only mode switched off while signed out and without a key brings the login page back.
    connect(
        &m_shared.defaults(), &UserDefaults::changed, router,
        [router](const QString& key) {
            // Only the local-only key triggers a reroute; other settings changes are ignored.
            if (key == SettingsKeys::localOnlyMode)
                router->reroute();
        },
        Qt::QueuedConnection);
    return window;
}

QWidget* AppLaunch::makeDashboardPage() {
    UserDefaults& defaults = m_shared.defaults();
    AuthService* auth = &m_shared.authService();
    // The standard page list is built first, then its settings entry is swapped for a page that
    // also carries the account card.
    QList<DashboardPageItem> items = DashboardPages::standardItems(DashboardServices{
        defaults, m_shared.modelContainer(), *m_options.clock, UserAccount::fullName(), auth});
    DashboardPages::replace(
        items, SidebarTab::settings, [this, &defaults, auth](const DashboardPageContext&) {
            // m_loginItems and m_updater are created in run; before run, they would be null here.
            auto settings = std::make_unique<SettingsView>(
                defaults, SettingsServices::of(m_shared.appState(), m_loginItems.get(), m_updater.get()),
                BundleInfo::main());
            settings->setAccountCard(new QVCard(new AccountSection(auth)));
            return std::unique_ptr<QWidget>(std::move(settings));
        });
    // The page list is moved into the dashboard window.
    return new DashboardWindow(std::move(items));
}

} // namespace quorvel
