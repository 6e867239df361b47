#include "app/ErrorNotifier.h"

#include "core/AppState.h"
#include "platform/desktop/DesktopNotifications.h"

namespace quorvel {

ErrorNotifier::ErrorNotifier(AppState& appState, DesktopNotifications& notifications,
                             std::function<QStringList()> secrets, QObject* parent)
    : QObject(parent) {
    connect(&appState, &AppState::errorMessageChanged, this,
            [state = &appState, sink = &notifications, secrets = std::move(secrets)] {
                const std::optional<QString> message = state->errorMessage();
                if (message && !message->isEmpty())
                    sink->notify(withoutSecrets(*message, secrets ? secrets() : QStringList()));
            });
    // What a press did when it could not start (the controller's own texts, no secret in them).
    connect(&appState, &AppState::noticeSaid, this,
            [sink = &notifications](const QString& message) { sink->notify(message); });
}

QString ErrorNotifier::withoutSecrets(QString message, const QStringList& secrets) {
    for (const QString& secret : secrets) {
        // A text this short would cut ordinary words out; no credential is.
        if (secret.size() >= 4)
            message.replace(secret, QStringLiteral("\u2026"));
    }
    return message;
}

} // namespace quorvel
