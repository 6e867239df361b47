/*
 * Keeps the signed-in account session. It loads the stored tokens at construction and signs up or
 * in by posting credentials. It hands out a valid access token, renewing it with the refresh token
 * once it expires, and it signs out. A generation counter, raised by sign-out and by each new
 * session, lets late loads, renewals and store writes see that their session has ended and drop
 * their result. Sign-in and token requests first wait for the initial load, coroutines hold the
 * service through a QPointer, and setters emit their change signal only when the value differs.
 */
#include "account/AuthService.h"

#include "base/CancelToken.h"
#include "base/ComponentLog.h"
#include "base/Spawn.h"
#include "platform/net/HttpClient.h"
#include "platform/net/UrlPath.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

namespace quorvel {

namespace {

const ComponentLog log("auth", "AuthService: ");

const QString memoryOnlyPrefix =
    QStringLiteral("Your session is kept in memory only and ends when Quorvel quits. ");
const QString notDeletedPrefix = QStringLiteral("Your saved session could not be deleted. ");
const QString hidden = QStringLiteral("[hidden]");

// Messages shown to the user come partly from the server; none may carry a token or the password.
QString withoutSecrets(QString text, const QStringList& secrets) {
    // Known secrets are masked first, with empty entries skipped; the pattern then masks anything
    // shaped like a JSON Web Token, including tokens that were never held here.
    for (const QString& secret : secrets) {
        if (!secret.isEmpty())
            text.replace(secret, hidden);
    }
    // Static, so the pattern is compiled once for all calls.
    static const QRegularExpression jsonWebToken(
        QStringLiteral("eyJ[A-Za-z0-9_-]*\\.[A-Za-z0-9_-]+\\.[A-Za-z0-9_-]*"));
    text.replace(jsonWebToken, hidden);
    return text;
}

} // namespace

// Carries the outcome of a POST without throwing, so each caller decides whether a failure is an
// error or a quiet empty token.
struct AuthService::HttpAnswer {
    /// Empty when an HTTP answer arrived; otherwise the transport failure's description.
    std::optional<QString> transportError;
    /// 0 when the answer was not an HTTP answer.
    int status = 0;
    QByteArray body;
};

AuthService::AuthService(std::shared_ptr<SecureStore> secureStore, UserDefaults* defaults, QUrl baseURL,
                         Clock* clock, Options options, QObject* parent)
    : QObject(parent)
    , m_sessionStore(std::move(secureStore), defaults)
    , m_baseURL(std::move(baseURL))
    , m_clock(clock)
    , m_options(options) {
    QPointer<AuthService> self(this);
    // spawnNow runs the lambda at once, while `this` is certainly alive.
    spawnNow([self, this]() { return loadStoredSession(self, m_sessionStore.load()); },
             QStringLiteral("load the stored session"));
}

AuthService::~AuthService() = default;

QCoro::Task<> AuthService::loadStoredSession(QPointer<AuthService> self,
                                             QCoro::Task<SessionStore::Loaded> load) {
    // The generation is read before awaiting the store, so a sign-out or sign-in that happens
    // meanwhile is detected below.
    const quint64 generation = self->m_generation;
    const SessionStore::Loaded loaded = co_await std::move(load);
    if (!self)
        co_return;
    // A sign-out during the load wins: its clearing of the store runs after the load.
    if (self->m_generation == generation) {
        const SessionStore::Session& session = loaded.session;
        self->m_accessToken = session.accessToken;
        self->m_refreshToken = session.refreshToken;
        // An empty stored email counts as none.
        self->setCurrentUserEmail(session.userEmail && !session.userEmail->isEmpty() ? session.userEmail
                                                                                     : std::nullopt);
        // Signed in if the access token is valid beyond the expiry margin or a refresh token can
        // renew it, so an expired access token alone does not sign out.
        const bool accessUsable = session.accessToken && !session.accessToken->isEmpty() &&
                                  !isTokenExpired(*session.accessToken, self->nowSeconds(),
                                                  double(self->m_options.expiryMargin.count()));
        const bool refreshUsable = session.refreshToken && !session.refreshToken->isEmpty();
        self->setIsAuthenticated(accessUsable || refreshUsable);
        if (loaded.unavailableReason)
            self->setSessionStorageWarning(memoryOnlyPrefix + *loaded.unavailableReason);
    }
    // The log, flag and signal run whether or not the generation matched, so waiters are released
    // either way.
    log.info(self->m_isAuthenticated ? QStringLiteral("Stored session loaded (signed in)")
                                     : QStringLiteral("Stored session loaded (signed out)"));
    self->m_hasLoadedStoredSession = true;
    Q_EMIT self->storedSessionLoaded();
    // A slot connected to storedSessionLoaded may destroy the service, so self is checked again
    // before m_loaded is touched.
    if (!self)
        co_return;
    ResumeOnce<bool> loadedSignal = self->m_loaded;
    // Resolving the loaded signal lets callers suspended in waitUntilLoaded continue.
    loadedSignal.resolve(true);
}

QCoro::Task<> AuthService::waitUntilLoaded() {
    ResumeOnce<bool> loaded = m_loaded;
    co_await loaded;
}

QCoro::Task<> AuthService::waitForStoredSession() {
    // Waits on the store's own pending work, not on the initial load flag.
    return m_sessionStore.idle();
}

QCoro::Task<> AuthService::signUp(QString email, QString password) {
    return authenticate(QStringLiteral("auth/signup"), std::move(email), std::move(password));
}

QCoro::Task<> AuthService::signIn(QString email, QString password) {
    return authenticate(QStringLiteral("auth/login"), std::move(email), std::move(password));
}

QCoro::Task<> AuthService::authenticate(QString path, QString email, QString password) {
    QPointer<AuthService> self(this);
    co_await waitUntilLoaded();
    if (!self)
        throw Cancelled();
    // Set only after the load wait, and cleared on both the failure and the success path below.
    setIsLoading(true);
    setErrorMessage(std::nullopt);

    // The password and any tokens held now are the strings masked out of error messages.
    QStringList secrets{password};
    for (const auto& token : {m_accessToken, m_refreshToken}) {
        if (token)
            secrets.append(*token);
    }
    std::optional<AuthTokenResponse> response;
    std::exception_ptr failure;
    // The failure is caught and rethrown later, so that self can be checked and loading cleared
    // first; a co_await may not sit inside a catch handler.
    try {
        const QUrl url = endpoint(path);
        auto posted = postCredentials(m_clock, m_options, url, email, password, secrets);
        response = co_await std::move(posted);
    } catch (...) {
        failure = std::current_exception();
    }
    // Destruction during the request becomes Cancelled, even when the request itself failed.
    if (!self)
        throw Cancelled();
    if (failure) {
        setIsLoading(false);
        log.info(QStringLiteral("%1 failed").arg(path));
        std::rethrow_exception(failure);
    }
    // The session is applied in memory at once, and loading is cleared before the store write is
    // awaited, so isLoading turns false without waiting for the write.
    auto stored = saveSession(std::move(*response), true);
    setIsLoading(false);
    log.info(QStringLiteral("%1 succeeded").arg(path));
    co_await std::move(stored);
}

QCoro::Task<std::optional<QString>> AuthService::validAccessToken() {
    QPointer<AuthService> self(this);
    co_await waitUntilLoaded();
    if (!self)
        co_return std::nullopt;
    if (!m_accessToken || m_accessToken->isEmpty())
        co_return std::nullopt;
    if (!isTokenExpired(*m_accessToken, nowSeconds(), double(m_options.expiryMargin.count()))) {
        // A copy: g++ 12 moves from a member named in co_return.
        const std::optional<QString> token = m_accessToken;
        co_return token;
    }
    if (!m_refreshToken || m_refreshToken->isEmpty()) {
        log.info(QStringLiteral("Access token expired without a refresh token; signing out"));
        signOut();
        co_return std::nullopt;
    }
    // Copied into the starter, so the renewal uses the session as it was when the renewal began.
    const QString refreshToken = *m_refreshToken;
    const quint64 generation = m_generation;
    std::function<QCoro::Task<std::optional<QString>>()> start = [self, refreshToken, generation]() {
        return renew(self, refreshToken, generation);
    };
    auto shared = m_refresh.run(std::move(start));
    const std::optional<QString> token = co_await std::move(shared);
    co_return token;
}

QCoro::Task<std::optional<QString>> AuthService::renew(QPointer<AuthService> self, QString refreshToken,
                                                       quint64 generation) {
    if (!self)
        co_return std::nullopt;
    const QByteArray body = QJsonDocument(QJsonObject{{QStringLiteral("refresh_token"), refreshToken}})
                                .toJson(QJsonDocument::Compact);
    const QUrl url = self->endpoint(QStringLiteral("auth/refresh"));
    auto sent = post(self->m_clock, self->m_options, url, body);
    const HttpAnswer answer = co_await std::move(sent);
    if (!self)
        co_return std::nullopt;
    if (self->m_generation != generation) {
        // Signed out, or signed in anew, while the renewal ran: its session is no longer wanted.
        log.info(QStringLiteral("Token renewal answered after the session ended; discarded"));
        // Returns whatever token is valid now, such as one from a newer sign-in, in place of the
        // discarded renewal's.
        co_return self->currentValidToken();
    }
    // A network failure keeps the session so a later call can try again; only 401 or 403 signs
    // out.
    if (answer.transportError) {
        log.warning(QStringLiteral("Token renewal failed: network error"));
        co_return std::nullopt;
    }
    if (answer.status == 401 || answer.status == 403) {
        log.info(QStringLiteral("Token renewal rejected (%1); signing out").arg(answer.status));
        self->signOut();
        co_return std::nullopt;
    }
    // Other statuses outside 2xx, such as 500, also keep the session and yield no token.
    if (answer.status < 200 || answer.status > 299) {
        log.warning(QStringLiteral("Token renewal failed with status %1").arg(answer.status));
        co_return std::nullopt;
    }
    std::optional<AuthTokenResponse> response = AuthTokenResponse::decode(answer.body);
    if (!response) {
        log.warning(QStringLiteral("Token renewal answered with an unexpected body"));
        co_return std::nullopt;
    }
    const QString accessToken = response->accessToken;
    // The store write runs on by itself (it never throws); callers need only the token.
    self->saveSession(std::move(*response), false);
    log.info(QStringLiteral("Token renewed"));
    co_return accessToken;
}

void AuthService::signOut() {
    // Raising it first makes every pending load, renewal and save see a different generation and
    // drop its result.
    ++m_generation;
    QPointer<AuthService> self(this);
    // Only a store that has been holding the session can be left holding it; in a memory-only run
    // there is nothing to warn about.
    const bool storeHeldTheSession = !m_sessionStorageWarning.has_value();
    reportClearing(self, m_sessionStore.clear(), storeHeldTheSession);
    m_accessToken.reset();
    m_refreshToken.reset();
    setIsAuthenticated(false);
    setCurrentUserEmail(std::nullopt);
    setErrorMessage(std::nullopt);
    setSessionStorageWarning(std::nullopt);
    log.info(QStringLiteral("Signed out"));
}

QCoro::Task<> AuthService::saveSession(AuthTokenResponse response, bool newSession) {
    // Only a new sign-in raises the generation; a renewal keeps it, so the session's other pending
    // work stays current.
    if (newSession)
        ++m_generation;
    m_accessToken = response.accessToken;
    m_refreshToken = response.refreshToken;
    // A response without an email keeps the current one, and an empty email clears it.
    if (response.email)
        setCurrentUserEmail(response.email->isEmpty() ? std::nullopt : response.email);
    setIsAuthenticated(true);

    QPointer<AuthService> self(this);
    const quint64 generation = m_generation;
    auto write =
        m_sessionStore.save(response.accessToken, response.refreshToken, response.email,
                            [self, generation]() { return self && self->m_generation == generation; });
    return persist(self, std::move(write));
}

QCoro::Task<> AuthService::reportClearing(QPointer<AuthService> self,
                                          QCoro::Task<std::optional<QString>> clearing,
                                          bool storeHeldTheSession) {
    const std::optional<QString> failure = co_await std::move(clearing);
    // Warns only when the store had held the session and the service still exists; a failed clear
    // in a memory-only run stays silent.
    if (failure && storeHeldTheSession && self)
        self->setSessionStorageWarning(notDeletedPrefix + *failure);
}

QCoro::Task<> AuthService::persist(QPointer<AuthService> self, QCoro::Task<std::optional<QString>> write) {
    const std::optional<QString> failure = co_await std::move(write);
    if (!self)
        co_return;
    if (failure)
        log.warning(QStringLiteral("The session could not be stored; keeping it in memory for this run"));
    // A successful write clears any earlier memory-only warning.
    self->setSessionStorageWarning(failure ? std::optional<QString>(memoryOnlyPrefix + *failure)
                                           : std::nullopt);
}

QCoro::Task<AuthTokenResponse> AuthService::postCredentials(Clock* clock, Options options, QUrl url,
                                                            QString email, QString password,
                                                            QStringList secrets) {
    const QByteArray body =
        QJsonDocument(QJsonObject{{QStringLiteral("email"), email}, {QStringLiteral("password"), password}})
            .toJson(QJsonDocument::Compact);
    auto sent = post(clock, options, url, body);
    const HttpAnswer answer = co_await std::move(sent);
    if (answer.transportError)
        throw AuthError::networkError(withoutSecrets(*answer.transportError, secrets));
    // A status of 0 without a transport error means no HTTP status came back, which is reported as
    // an unexpected response.
    if (answer.status == 0)
        throw AuthError::invalidResponse();
    if (answer.status < 200 || answer.status > 299) {
        const std::optional<QString> message = parseErrorMessage(answer.body);
        // A server message is masked and shown; without one, for example a 500 with a non-JSON
        // body, the text becomes "Server error (500).".
        throw AuthError::serverError(message ? withoutSecrets(*message, secrets)
                                             : QStringLiteral("Server error (%1).").arg(answer.status));
    }
    std::optional<AuthTokenResponse> response = AuthTokenResponse::decode(answer.body);
    if (!response)
        throw AuthError::invalidResponse();
    co_return std::move(*response);
}

QCoro::Task<AuthService::HttpAnswer> AuthService::post(Clock* clock, Options options, QUrl url,
                                                       QByteArray body) {
    HttpRequest request(QByteArrayLiteral("POST"), url, body); // shares the one buffer the wipes reach
    request.timeout = options.requestTimeout;
    // The body holds the password or the refresh token: zeroed once the request has ended.
    request.wipeBody = true;
    request.setHeader(QByteArrayLiteral("Content-Type"), QByteArrayLiteral("application/json"));
    HttpAnswer answer;
    try {
        const HttpClient http(clock);
        auto sending = http.send(std::move(request));
        const HttpResponse response = co_await std::move(sending);
        answer = HttpAnswer{std::nullopt, response.statusCode, response.body};
    } catch (const NetworkError& error) {
        answer = HttpAnswer{error.description(), 0, {}};
    }
    // Also when the request failed before the transfer began.
    wipeSharedBytes(body);
    if (options.requestBodyWiped)
        options.requestBodyWiped(body);
    co_return answer;
}

QUrl AuthService::endpoint(const QString& path) const {
    return withPathBelow(m_baseURL, path);
}

double AuthService::nowSeconds() const {
    return double(m_clock->currentDateTimeUtc().toMSecsSinceEpoch()) / 1000.0;
}

std::optional<QString> AuthService::currentValidToken() const {
    if (m_accessToken && !m_accessToken->isEmpty() &&
        !isTokenExpired(*m_accessToken, nowSeconds(), double(m_options.expiryMargin.count())))
        return m_accessToken;
    return std::nullopt;
}

bool AuthService::isTokenExpired(const QString& token, double nowSeconds, double marginSeconds) {
    // Reads the exp claim from the token's payload without checking its signature; any part that
    // cannot be read counts as expired.
    const QStringList parts = token.split(u'.', Qt::KeepEmptyParts);
    if (parts.size() != 3)
        return true;
    QString payload = parts.at(1);
    // Turns base64url into standard base64 and pads the length to a multiple of 4; a 10-character
    // payload gets two '='.
    payload.replace(u'-', u'+').replace(u'_', u'/');
    while (payload.size() % 4 != 0)
        payload += u'=';
    const auto decoded =
        QByteArray::fromBase64Encoding(payload.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return true;
    const QJsonDocument document = QJsonDocument::fromJson(*decoded);
    if (!document.isObject())
        return true;
    const QJsonValue exp = document.object().value(QStringLiteral("exp"));
    if (!exp.isDouble())
        return true;
    // With exp 1000, margin 60 and now 940, the test is 940 <= 940, so the token already counts as
    // expired.
    return exp.toDouble() - marginSeconds <= nowSeconds;
}

std::optional<QString> AuthService::parseErrorMessage(const QByteArray& body) {
    const QJsonDocument document = QJsonDocument::fromJson(body);
    if (!document.isObject())
        return std::nullopt;
    const QJsonObject object = document.object();
    // This error code gets a fixed message; otherwise the first string among msg, message and
    // error is used.
    if (object.value(QStringLiteral("error_code")) == QJsonValue(QStringLiteral("email_not_confirmed")))
        return QStringLiteral("Please confirm your account using the link sent to your email.");
    for (const char* member : {"msg", "message", "error"}) {
        const QJsonValue value = object.value(QLatin1String(member));
        if (value.isString())
            return value.toString();
    }
    return std::nullopt;
}

void AuthService::setIsAuthenticated(bool value) {
    // Each setter returns early on an unchanged value, so repeated sets emit no extra signals.
    if (m_isAuthenticated == value)
        return;
    m_isAuthenticated = value;
    Q_EMIT isAuthenticatedChanged();
}

void AuthService::setCurrentUserEmail(std::optional<QString> value) {
    if (m_currentUserEmail == value)
        return;
    m_currentUserEmail = std::move(value);
    Q_EMIT currentUserEmailChanged();
}

void AuthService::setIsLoading(bool value) {
    if (m_isLoading == value)
        return;
    m_isLoading = value;
    Q_EMIT isLoadingChanged();
}

void AuthService::setErrorMessage(std::optional<QString> value) {
    if (m_errorMessage == value)
        return;
    m_errorMessage = std::move(value);
    Q_EMIT errorMessageChanged();
}

void AuthService::setSessionStorageWarning(std::optional<QString> value) {
    if (m_sessionStorageWarning == value)
        return;
    m_sessionStorageWarning = std::move(value);
    Q_EMIT sessionStorageWarningChanged();
}

} // namespace quorvel
