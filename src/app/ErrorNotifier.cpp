#include "app/ErrorNotifier.h"

#include "core/AppState.h"
#include "platform/desktop/DesktopNotifications.h"

namespace quorvel {

ErrorNotifier::ErrorNotifier(AppState& appState, DesktopNotifications& notifications, QObject* parent)
    : QObject(parent) {
    connect(&appState, &AppState::errorMessageChanged, this, [state = &appState, sink = &notifications] {
        const std::optional<QString> message = state->errorMessage();
        if (message && !message->isEmpty())
            sink->notify(*message);
    });
}

} // namespace quorvel
