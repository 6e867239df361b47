/*
 * Holds the login form's fields and derives its validity, labels and busy state, passing the
 * service's loading, error and warning changes on as stateChanged. A submit checks the input in a
 * fixed order, then starts a coroutine that gets only weak pointers and copies of the address and
 * password. When the request ends, the coroutine clears the busy flag. It then sets the page error
 * on failure or empties both password boxes on success, but only if the page still exists.
 */
#include "account/LoginViewModel.h"

#include "account/AuthError.h"
#include "account/AuthService.h"
#include "base/CancelToken.h"
#include "base/Spawn.h"
#include "base/Text.h"

namespace quorvel {

namespace {

// White space that is not a line break: spaces and tabs of every kind.
bool isBlankOnLine(QChar c) {
    switch (c.unicode()) {
    case 0x000A:
    case 0x000B:
    case 0x000C:
    case 0x000D:
    case 0x0085:
    case 0x2028:
    case 0x2029:
        return false;
    default:
        return c.isSpace();
    }
}

} // namespace

LoginViewModel::LoginViewModel(AuthService* authService, QObject* parent)
    : QObject(parent)
    , m_authService(authService) {
    // With a null service nothing is passed on, and the error and warning then read as nothing.
    if (authService) {
        for (auto signal : {&AuthService::isLoadingChanged, &AuthService::errorMessageChanged,
                            &AuthService::sessionStorageWarningChanged})
            connect(authService, signal, this, &LoginViewModel::stateChanged);
    }
}

LoginViewModel::~LoginViewModel() = default;

// The same text emits nothing; any change also emits stateChanged, since validity and the mismatch
// hint depend on every field.
void LoginViewModel::setEmail(const QString& text) {
    if (m_email == text)
        return;
    m_email = text;
    Q_EMIT emailChanged();
    Q_EMIT stateChanged();
}

void LoginViewModel::setPassword(const QString& text) {
    if (m_password == text)
        return;
    m_password = text;
    Q_EMIT passwordChanged();
    Q_EMIT stateChanged();
}

void LoginViewModel::setConfirmPassword(const QString& text) {
    if (m_confirmPassword == text)
        return;
    m_confirmPassword = text;
    Q_EMIT confirmPasswordChanged();
    Q_EMIT stateChanged();
}

std::optional<QString> LoginViewModel::errorText() const {
    // The page's own error hides the service's; submit and toggleMode clear both.
    if (m_localError)
        return m_localError;
    if (m_authService)
        return m_authService->errorMessage();
    return std::nullopt;
}

std::optional<QString> LoginViewModel::sessionStorageWarning() const {
    return m_authService ? m_authService->sessionStorageWarning() : std::nullopt;
}

bool LoginViewModel::isFormValid() const {
    // The at sign is left to submit, so "ann" enables the button but then fails with the
    // invalid-address message.
    return !trimmedAddress(m_email).isEmpty() && Text::characterCount(m_password) >= minimumPasswordLength &&
           (!m_isSignUp || m_password == m_confirmPassword);
}

bool LoginViewModel::isLoading() const {
    return m_isSubmitting || (m_authService && m_authService->isLoading());
}

bool LoginViewModel::showsMismatchHint() const {
    return m_isSignUp && !m_confirmPassword.isEmpty() && m_confirmPassword != m_password;
}

QString LoginViewModel::title() const {
    return m_isSignUp ? QStringLiteral("Create Account") : QStringLiteral("Sign In");
}

QString LoginViewModel::subtitle() const {
    return m_isSignUp ? QStringLiteral("Create an account to start using Quorvel.")
                      : QStringLiteral("Sign in to your Quorvel account.");
}

QString LoginViewModel::submitTitle() const {
    return m_isSignUp ? QStringLiteral("Create Account") : QStringLiteral("Sign In");
}

QString LoginViewModel::modeSwitchText() const {
    return m_isSignUp ? QStringLiteral("Already have an account? **Sign in**")
                      : QStringLiteral("Don't have an account? **Sign up**");
}

QString LoginViewModel::trimmedAddress(const QString& email) {
    qsizetype begin = 0;
    qsizetype end = email.size();
    // Works in from both ends; "  a@b \t" gives "a@b", and an all-blank string ends with begin
    // equal to end and gives an empty string.
    while (begin < end && isBlankOnLine(email.at(begin)))
        ++begin;
    while (end > begin && isBlankOnLine(email.at(end - 1)))
        --end;
    return email.mid(begin, end - begin);
}

void LoginViewModel::submit() {
    if (m_isSubmitting)
        return;
    // Both errors are cleared before the checks, so an old message never outlives a new attempt.
    setLocalError(std::nullopt);
    clearServiceError();

    const QString address = trimmedAddress(m_email);
    // Stops at the first failure, in this order: empty address, no at sign, short password, then a
    // mismatch in sign-up mode.
    if (address.isEmpty()) {
        setLocalError(emptyEmailMessage);
        return;
    }
    if (!address.contains(QLatin1Char('@'))) {
        setLocalError(invalidEmailMessage);
        return;
    }
    if (Text::characterCount(m_password) < minimumPasswordLength) {
        setLocalError(shortPasswordMessage);
        return;
    }
    if (m_isSignUp && m_password != m_confirmPassword) {
        setLocalError(mismatchMessage);
        return;
    }
    // Without a service the checks still run, but nothing is sent and no busy state starts.
    if (!m_authService)
        return;

    m_isSubmitting = true;
    Q_EMIT stateChanged();
    // Only weak pointers and copies go into the coroutine, because the page or the service may be
    // gone before the request ends.
    QPointer<LoginViewModel> self(this);
    QPointer<AuthService> auth = m_authService;
    const QString password = m_password;
    const bool signUp = m_isSignUp;
    spawnNow([self, auth, address, password,
              signUp]() { return runSubmit(self, auth, address, password, signUp); },
             QStringLiteral("submit the login page"));
}

QCoro::Task<> LoginViewModel::runSubmit(QPointer<LoginViewModel> self, QPointer<AuthService> auth,
                                        QString address, QString password, bool signUp) {
    std::optional<QString> failure;
    bool cancelled = false;
    try {
        auto request = signUp ? auth->signUp(address, password) : auth->signIn(address, password);
        // The service call has already taken the password, so this frame's copy is emptied before
        // the wait.
        password.clear();
        co_await std::move(request);
    } catch (const AuthError& error) {
        failure = error.message();
    } catch (const Cancelled&) {
        cancelled = true;
    } catch (const std::exception& error) {
        failure = QString::fromUtf8(error.what());
    }
    // A successful sign-in usually replaces the page before this point.
    if (!self)
        co_return;
    self->m_isSubmitting = false;
    // The boxes are emptied only on success, so after a failure the user can retry without
    // retyping.
    if (failure) {
        self->setLocalError(failure);
    } else if (!cancelled) {
        self->setPassword(QString());
        self->setConfirmPassword(QString());
    }
    Q_EMIT self->stateChanged();
    Q_EMIT self->submitFinished();
}

void LoginViewModel::toggleMode() {
    // Switching the mode empties only the confirmation; the e-mail and password stay.
    m_isSignUp = !m_isSignUp;
    setConfirmPassword(QString());
    setLocalError(std::nullopt);
    clearServiceError();
    Q_EMIT stateChanged();
}

void LoginViewModel::setLocalError(std::optional<QString> value) {
    if (m_localError == value)
        return;
    m_localError = std::move(value);
    Q_EMIT stateChanged();
}

// The service's errorMessageChanged comes back here as stateChanged.
void LoginViewModel::clearServiceError() {
    if (m_authService)
        m_authService->clearErrorMessage();
}

} // namespace quorvel
