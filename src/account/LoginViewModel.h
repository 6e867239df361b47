#pragma once

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>

#include <optional>

namespace quorvel {

class AuthService;

/// The rules of the login page: one form for signing in and for creating an account, its input
/// checks in a fixed order, and the call into the account service.
///
///     LoginViewModel login(&authService);
///     login.setEmail(QStringLiteral("  ann@example.com "));   // sent trimmed, kept as typed
///     login.setPassword(password);
///     if (login.canSubmit()) login.submit();                  // localError() / errorText() after a failure
///
/// A submit while one runs is ignored. The password is kept only in the fields: it goes to the
/// service for the one request and is cleared from the model after a successful sign-in; it is
/// never logged. The window replaces the page once the service reports a session, possibly while
/// the request is still finishing: nothing of the model is touched after it is gone.
///
/// Main thread only. The service may be destroyed first.
class LoginViewModel : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString email READ email WRITE setEmail NOTIFY emailChanged)
    Q_PROPERTY(QString password READ password WRITE setPassword NOTIFY passwordChanged)
    Q_PROPERTY(
        QString confirmPassword READ confirmPassword WRITE setConfirmPassword NOTIFY confirmPasswordChanged)
    Q_PROPERTY(bool isSignUp READ isSignUp NOTIFY stateChanged)
    Q_PROPERTY(bool isFormValid READ isFormValid NOTIFY stateChanged)
    Q_PROPERTY(bool isLoading READ isLoading NOTIFY stateChanged)
public:
    static inline const QString emptyEmailMessage = QStringLiteral("Please enter your email address.");
    static inline const QString invalidEmailMessage = QStringLiteral("Please enter a valid email address.");
    static inline const QString shortPasswordMessage =
        QStringLiteral("Password must be at least 8 characters.");
    static inline const QString mismatchMessage = QStringLiteral("Passwords do not match.");
    static constexpr qsizetype minimumPasswordLength = 8;

    explicit LoginViewModel(AuthService* authService, QObject* parent = nullptr);
    ~LoginViewModel() override;

    /// The e-mail box's text as typed (never trimmed in place).
    QString email() const { return m_email; }
    void setEmail(const QString& text);
    QString password() const { return m_password; }
    void setPassword(const QString& text);
    /// The confirmation box's text (sign-up mode only).
    QString confirmPassword() const { return m_confirmPassword; }
    void setConfirmPassword(const QString& text);

    /// False: signing in; true: creating an account.
    bool isSignUp() const { return m_isSignUp; }
    /// The page's own error, from its checks or the failed request.
    std::optional<QString> localError() const { return m_localError; }
    /// The text under the submit button: the page's own error, else the service's, else none.
    std::optional<QString> errorText() const;
    /// The service's warning that the session can't be kept in the keyring, if any.
    std::optional<QString> sessionStorageWarning() const;

    /// The address is not blank, the password has at least 8 characters (grapheme clusters) and,
    /// when creating an account, the confirmation equals it. The at sign is checked on submit.
    bool isFormValid() const;
    /// A request runs (the service is loading, or this page's submit has not finished): the
    /// boxes and buttons take no input.
    bool isLoading() const;
    /// The submit button is enabled.
    bool canSubmit() const { return isFormValid() && !isLoading(); }
    /// Creating an account, a confirmation typed and different from the password.
    bool showsMismatchHint() const;

    QString title() const;
    QString subtitle() const;
    QString submitTitle() const;
    /// The mode switch's label, the words to stress between double asterisks.
    QString modeSwitchText() const;

    /// The address to send: `email` without spaces and tabs at either end (line breaks stay).
    static QString trimmedAddress(const QString& email);

    /// Checks the input and, when it passes, signs in or creates the account. Ignored while a
    /// submit runs.
    void submit();
    /// Switches between signing in and creating an account; empties the confirmation and clears
    /// both errors.
    void toggleMode();

Q_SIGNALS:
    void emailChanged();
    void passwordChanged();
    void confirmPasswordChanged();
    /// Anything derived changed: mode, validity, loading, errors, warning.
    void stateChanged();
    /// A submit that reached the service has ended (either way) and the page still exists.
    void submitFinished();

private:
    static QCoro::Task<> runSubmit(QPointer<LoginViewModel> self, QPointer<AuthService> auth, QString address,
                                   QString password, bool signUp);
    void setLocalError(std::optional<QString> value);
    void clearServiceError();

    QPointer<AuthService> m_authService;
    QString m_email;
    QString m_password;
    QString m_confirmPassword;
    bool m_isSignUp = false;
    std::optional<QString> m_localError;
    bool m_isSubmitting = false;
};

} // namespace quorvel
