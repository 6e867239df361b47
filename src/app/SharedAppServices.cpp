/*
 * Builds and tears down the object graph for the whole process: the user defaults, the recording
 * indicator, a compositor watcher, the service graph and the store, held in one static instance
 * that is created lazily. The constructor wraps the platform's speech-model check so its trial
 * load runs off the main thread. It wires the indicator to the front window and the compositor,
 * and creates the services before it opens the store. The destructor works in reverse: it detaches
 * the store from the app state and clears the indicator's callback, then resets the services,
 * indicator, compositor, store and defaults in that order.
 */
#include "app/SharedAppServices.h"

#include "app/BackgroundSpeechModelCheck.h"
#include "core/AppServices.h"
#include "core/AppState.h"
#include "platform/UserDefaults.h"
#include "platform/x11/CompositorWatcher.h"
#include "platform/x11/FrontWindowReader.h"
#include "system/PermissionsManager.h"
#include "ui/shell/FloatingPanelController.h"

namespace quorvel {

namespace {
std::unique_ptr<SharedAppServices>& instance() {
    static std::unique_ptr<SharedAppServices> shared;
    return shared;
}
} // namespace

SharedAppServices& SharedAppServices::shared() {
    auto& shared = instance();
    // Built with default options on the first call; after release(), the next call builds a new
    // instance.
    if (!shared)
        shared = std::make_unique<SharedAppServices>(Options{});
    return *shared;
}

void SharedAppServices::release() {
    instance().reset();
}

SharedAppServices::SharedAppServices(Options options) {
    const QString defaultsPath =
        options.defaultsFilePath.isEmpty() ? UserDefaults::defaultFilePath() : options.defaultsFilePath;
    m_defaults = std::make_unique<UserDefaults>(defaultsPath);
    m_indicator = std::make_unique<FloatingPanelController>();
    PlatformBackends backends = options.backends ? options.backends() : PlatformBackends::forThisSession();
    // The launch asks the permissions in its set-up; the model's trial load must not hold it.
    auto speechCheck = std::make_unique<BackgroundSpeechModelCheck>(std::move(backends.speechModel));
    // The raw pointer is kept so that setAnswered can still reach the wrapper after the backends
    // have moved into AppServices.
    BackgroundSpeechModelCheck* speech = speechCheck.get();
    backends.speechModel = std::move(speechCheck);
    // The indicator goes where the user dictates, and is translucent only under a compositor.
    if (FrontWindowReader* front = backends.frontWindow.get()) {
        m_indicator->setFrontWindowGeometry([front]() -> std::optional<QRect> {
            const std::optional<FrontWindowInfo> window = front->frontWindow();
            return window ? window->geometry : std::nullopt;
        });
    }
    m_compositor = std::move(backends.compositor);
    if (m_compositor) {
        m_indicator->setCompositing(m_compositor->isCompositing());
        QObject::connect(m_compositor.get(), &CompositorWatcher::compositingChanged, m_indicator.get(),
                         &FloatingPanelController::setCompositing);
    }
    // The controller registers the default settings, so it comes before anything reads them.
    m_services = std::make_unique<AppServices>(std::move(backends), *m_defaults, *m_indicator,
                                               [this](bool showInDock) {
                                                   // This stays empty until the launch sets a handler,
                                                   // so a showInDock change made before that is
                                                   // dropped.
                                                   if (m_activationPolicy)
                                                       m_activationPolicy(showInDock);
                                               });
    m_container = ModelContainer::open(options.store);
    // Hooked up only after m_services exists, because each new answer runs a permissions check
    // through it.
    speech->setAnswered([this](bool) {
        if (m_services)
            m_services->permissionsManager().checkSpeechRecognition();
    });
}

SharedAppServices::~SharedAppServices() {
    // The controller holds the store; the store closes last.
    if (m_services)
        m_services->appState().setModelContainer(nullptr);
    // The front-window reader belongs to the services.
    m_indicator->setFrontWindowGeometry({});
    m_services.reset();
    m_indicator.reset();
    m_compositor.reset();
    m_container.reset();
    m_defaults.reset();
}

AppState& SharedAppServices::appState() const {
    return m_services->appState();
}

AuthService& SharedAppServices::authService() const {
    return m_services->authService();
}

void SharedAppServices::setActivationPolicyHandler(std::function<void(bool)> handler) {
    m_activationPolicy = std::move(handler);
}

} // namespace quorvel
