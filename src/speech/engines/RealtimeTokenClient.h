#pragma once

#include "base/CancelToken.h"
#include "base/Clock.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QUrl>

#include <chrono>

namespace quorvel {

/// Exchanges the signed-in user's access token for an ephemeral token of the realtime speech
/// service at the backend ("api/realtime/session"), for proxied sessions.
///
///     RealtimeTokenClient client(AppConfiguration::backendBaseURL(), clock);
///     const QString ephemeral = co_await client.fetchEphemeralToken(accessToken, token);
///
/// Failures: the transport's `NetworkError` unchanged; HTTP 426 `TranscriptionError::upgradeRequired`;
/// any other status outside 2xx `apiKeyMissing`; a body that is not a JSON object or holds no
/// token `invalidResponse`; `Cancelled` when `cancel` fires. Never logs a token. Main thread.
class RealtimeTokenClient {
public:
    static constexpr std::chrono::milliseconds defaultTimeout{std::chrono::seconds(10)};

    explicit RealtimeTokenClient(QUrl backendBaseURL, Clock* clock = &Clock::system(),
                                 std::chrono::milliseconds timeout = defaultTimeout);

    QCoro::Task<QString> fetchEphemeralToken(QString authToken, CancelToken cancel = {}) const;

private:
    QUrl m_backendBaseURL;
    Clock* m_clock;
    std::chrono::milliseconds m_timeout;
};

} // namespace quorvel
