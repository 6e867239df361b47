#pragma once

#include <QWidget>

class QLabel;

namespace quorvel {

class AuthService;
class LoginCard;
class LoginSubmitButton;
class LoginViewModel;
class MarkedTextButton;
class QVAuthField;

/// The page the window shows while nobody is signed in and no developer key is configured: one
/// form for signing in and for creating an account, over `LoginViewModel`. The window replaces it
/// once `AuthService::isAuthenticated()` turns true; on destruction the password boxes are
/// emptied. Return anywhere on the page submits when the submit button could be clicked; after a
/// failed submit the keyboard focus is on the box the error is about.
///
///     auto page = std::make_unique<LoginView>(&authService);
///
/// Controls a test finds by name: "loginEmailField", "loginPasswordField" and
/// "loginConfirmPasswordField" (the QLineEdits), "loginPasswordRevealButton",
/// "loginConfirmPasswordRevealButton", "loginSubmitButton", "loginModeButton", "loginTitle",
/// "loginSubtitle", "loginMismatchHint", "loginError", "loginStorageWarning",
/// "loginLocalOnlyButton" and "loginLocalOnlyCaption".
class LoginView : public QWidget {
    Q_OBJECT
public:
    explicit LoginView(AuthService* authService, QWidget* parent = nullptr);
    ~LoginView() override;

    LoginViewModel* model() const { return m_model; }

    static inline const QString localOnlyButtonText = QStringLiteral("**Use on this computer only**");
    static inline const QString localOnlyCaptionText =
        QStringLiteral("No audio or text leaves this computer, and no account is needed.");

Q_SIGNALS:
    /// The user chose to dictate without an account: the program turns local-only mode on.
    void useOnThisComputerRequested();

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    QWidget* buildCard();
    void refresh();
    void submit();
    void focusErrorField();

    LoginViewModel* m_model;
    QWidget* m_heading = nullptr;
    QLabel* m_title = nullptr;
    QLabel* m_subtitle = nullptr;
    QVAuthField* m_email = nullptr;
    QVAuthField* m_password = nullptr;
    QVAuthField* m_confirm = nullptr;
    QLabel* m_mismatchHint = nullptr;
    LoginSubmitButton* m_submit = nullptr;
    QLabel* m_error = nullptr;
    MarkedTextButton* m_modeButton = nullptr;
    QLabel* m_storageWarning = nullptr;
    MarkedTextButton* m_localOnlyButton = nullptr;
};

} // namespace quorvel
