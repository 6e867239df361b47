#pragma once

#include "models/ModelContainer.h"
#include "platform/backends/PlatformBackends.h"

#include <functional>
#include <memory>

namespace quorvel {

class AppServices;
class AppState;
class AuthService;
class CompositorWatcher;
class FloatingPanelController;
class UserDefaults;

/// The objects every window and the launch share: the user defaults, the recording indicator,
/// the service graph with its dictation controller, and the store. Built once, on first use of
/// `shared()`, the controller first and then the store; every later access gets the same objects.
///
///     SharedAppServices& services = SharedAppServices::shared();
///     services.appState().setModelContainer(&services.modelContainer());
///     ...
///     SharedAppServices::release();   // after the event loop, before the application object
///
/// Main thread only.
class SharedAppServices {
public:
    struct Options {
        QString defaultsFilePath; ///< empty: UserDefaults::defaultFilePath()
        ModelContainer::Options store;
        std::function<PlatformBackends()> backends; ///< empty: the session's own backends
    };

    /// The process's instance, built with the default options on first use.
    static SharedAppServices& shared();
    /// Destroys the process's instance (the controller first, the store last).
    static void release();

    explicit SharedAppServices(Options options);
    ~SharedAppServices();
    SharedAppServices(const SharedAppServices&) = delete;
    SharedAppServices& operator=(const SharedAppServices&) = delete;

    UserDefaults& defaults() const { return *m_defaults; }
    FloatingPanelController& indicator() const { return *m_indicator; }
    AppServices& services() const { return *m_services; }
    AppState& appState() const;
    AuthService& authService() const;
    ModelContainer& modelContainer() const { return *m_container; }

    /// Where "showInDock" changes go (the dashboard's task-bar entry); set by the launch.
    void setActivationPolicyHandler(std::function<void(bool showInDock)> handler);

private:
    std::unique_ptr<UserDefaults> m_defaults;
    std::unique_ptr<FloatingPanelController> m_indicator;
    std::unique_ptr<CompositorWatcher> m_compositor;
    std::function<void(bool)> m_activationPolicy;
    std::unique_ptr<AppServices> m_services;
    std::unique_ptr<ModelContainer> m_container;
};

} // namespace quorvel
