#pragma once

#include "account/AuthError.h"
#include "account/AuthTokenResponse.h"
#include "account/SessionStore.h"
#include "base/Clock.h"
#include "base/ResumeOnce.h"
#include "base/SharedOperation.h"
#include "platform/AppConfiguration.h"
#include "platform/UserDefaults.h"
#include "platform/secure/SecureStore.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QUrl>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace quorvel {

/// The user's session with the Quorvel backend: sign-up, sign-in, a valid bearer token for every
/// backend client, and sign-out.
///
///     AuthService auth(secureStore, &userDefaults);
///     co_await auth.signIn(email, password);                 // throws AuthError
///     const std::optional<QString> token = co_await auth.validAccessToken();
///
/// The stored session (secure store, see `SessionStore`) loads asynchronously from construction
/// on; every operation waits for it first, and `hasLoadedStoredSession()` with the signal
/// `storedSessionLoaded()` tell the window when `isAuthenticated()` is final. An access token is
/// handed out while more than 60 s of its life remain; otherwise it is renewed with the refresh
/// token, one renewal for all concurrent callers. A renewal that answers after a sign-out or a
/// new sign-in is discarded. With no usable secure store the session is kept in memory for this
/// run and `sessionStorageWarning()` says so. Tokens, passwords and the e-mail address are never
/// logged, and no message shown to the user holds a token or the password.
///
/// Main thread only. One instance per process; it may be destroyed while operations run (they
/// then end without touching it).
class AuthService : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool isAuthenticated READ isAuthenticated NOTIFY isAuthenticatedChanged)
    Q_PROPERTY(bool isLoading READ isLoading NOTIFY isLoadingChanged)
    Q_PROPERTY(bool hasLoadedStoredSession READ hasLoadedStoredSession NOTIFY storedSessionLoaded)
public:
    struct Options {
        /// Time-out of each sign-up, sign-in and renewal request.
        std::chrono::milliseconds requestTimeout{std::chrono::seconds(30)};
        /// A token is handed out only while more than this much of its life remains.
        std::chrono::seconds expiryMargin{60};
        /// Called with each request body (holding a password or a refresh token) once it has been
        /// wiped, before it is released (tests).
        std::function<void(const QByteArray& wipedBody)> requestBodyWiped;

        static Options defaults() { return {}; }
    };

    /// `secureStore` keeps the session between runs; `defaults` may hold a session of an older
    /// version, which is moved out of it (may be null). `baseURL` is the backend base URL
    /// (by default `AppConfiguration::backendBaseURL()`). Starts loading at once.
    AuthService(std::shared_ptr<SecureStore> secureStore, UserDefaults* defaults,
                QUrl baseURL = AppConfiguration::backendBaseURL(), Clock* clock = &Clock::system(),
                Options options = Options::defaults(), QObject* parent = nullptr);
    ~AuthService() override;

    /// A session is held (also one whose access token has expired while a refresh token exists).
    /// False until the stored session has loaded.
    bool isAuthenticated() const { return m_isAuthenticated; }
    /// The signed-in e-mail address, for display.
    std::optional<QString> currentUserEmail() const { return m_currentUserEmail; }
    /// True while a sign-up or sign-in request runs.
    bool isLoading() const { return m_isLoading; }
    /// Error text for the login page; the operations here only clear it.
    std::optional<QString> errorMessage() const { return m_errorMessage; }
    /// Set when the session can't be kept in (or removed from) the secure store, saying so and why.
    std::optional<QString> sessionStorageWarning() const { return m_sessionStorageWarning; }
    QUrl baseURL() const { return m_baseURL; }

    /// The stored session has been read (or found unreadable); `isAuthenticated()` is now final.
    bool hasLoadedStoredSession() const { return m_hasLoadedStoredSession; }
    /// Finishes once the stored session has loaded (at once when it has).
    QCoro::Task<> waitUntilLoaded();
    /// Finishes once every write or deletion of the stored session begun so far has finished.
    QCoro::Task<> waitForStoredSession();

    /// Creates an account and signs it in. Throws `AuthError` (nothing held or stored changes).
    QCoro::Task<> signUp(QString email, QString password);
    /// Signs an existing account in. Throws `AuthError` (nothing held or stored changes).
    QCoro::Task<> signIn(QString email, QString password);
    /// An access token valid for more than the margin, after one shared renewal when needed; or
    /// nothing (no session, renewal failed; a rejected renewal or an expired token without a
    /// refresh token also signs out). Never throws.
    QCoro::Task<std::optional<QString>> validAccessToken();
    /// Forgets the session: fields at once, the stored items right after the writes under way.
    void signOut();
    /// Clears `errorMessage()` (the login page does so on submit and on switching its mode).
    void clearErrorMessage() { setErrorMessage(std::nullopt); }

    /// True when `token` is to be treated as expired at `nowSeconds` (seconds since 1970): not
    /// three dot-separated parts, a payload that is not Base64URL JSON with a numeric "exp", or
    /// "exp" minus `marginSeconds` at or before now.
    static bool isTokenExpired(const QString& token, double nowSeconds, double marginSeconds = 60);
    /// The message of a backend error body: "Please confirm your account using the link sent to
    /// your email." for "error_code" "email_not_confirmed", else the first string of "msg",
    /// "message", "error"; nothing for anything else.
    static std::optional<QString> parseErrorMessage(const QByteArray& body);

Q_SIGNALS:
    void isAuthenticatedChanged();
    void currentUserEmailChanged();
    void isLoadingChanged();
    void errorMessageChanged();
    void sessionStorageWarningChanged();
    void storedSessionLoaded();

private:
    struct HttpAnswer;

    static QCoro::Task<> loadStoredSession(QPointer<AuthService> self,
                                           QCoro::Task<SessionStore::Loaded> load);
    QCoro::Task<> authenticate(QString path, QString email, QString password);
    static QCoro::Task<std::optional<QString>> renew(QPointer<AuthService> self, QString refreshToken,
                                                     quint64 generation);
    /// Posts `body`, which holds a secret, and wipes it once the request has ended, however it ended.
    static QCoro::Task<HttpAnswer> post(Clock* clock, Options options, QUrl url, QByteArray body);
    static QCoro::Task<AuthTokenResponse> postCredentials(Clock* clock, Options options, QUrl url,
                                                          QString email, QString password,
                                                          QStringList secrets);

    /// Takes the answer's session; a new sign-in starts a new session generation. Returns the
    /// store write, already started.
    QCoro::Task<> saveSession(AuthTokenResponse response, bool newSession);
    static QCoro::Task<> reportClearing(QPointer<AuthService> self,
                                        QCoro::Task<std::optional<QString>> clearing,
                                        bool storeHeldTheSession);
    static QCoro::Task<> persist(QPointer<AuthService> self, QCoro::Task<std::optional<QString>> write);
    QUrl endpoint(const QString& path) const;
    double nowSeconds() const;
    std::optional<QString> currentValidToken() const;

    void setIsAuthenticated(bool value);
    void setCurrentUserEmail(std::optional<QString> value);
    void setIsLoading(bool value);
    void setErrorMessage(std::optional<QString> value);
    void setSessionStorageWarning(std::optional<QString> value);

    SessionStore m_sessionStore;
    QUrl m_baseURL;
    Clock* m_clock;
    Options m_options;

    bool m_isAuthenticated = false;
    std::optional<QString> m_currentUserEmail;
    bool m_isLoading = false;
    std::optional<QString> m_errorMessage;
    std::optional<QString> m_sessionStorageWarning;
    std::optional<QString> m_accessToken;
    std::optional<QString> m_refreshToken;

    /// Changes on every sign-out and new sign-in, so a renewal of an older session is discarded.
    quint64 m_generation = 0;
    ResumeOnce<bool> m_loaded;
    // Set before `storedSessionLoaded()` goes out, so its readers already see the load finished.
    bool m_hasLoadedStoredSession = false;
    SharedOperation<std::optional<QString>> m_refresh;
};

} // namespace quorvel
