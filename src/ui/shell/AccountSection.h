#pragma once

#include <QPointer>
#include <QWidget>

class QLabel;

namespace quorvel {

class AuthService;
class QVButton;

/// The account card's content: which address is signed in ("Account" and the address, only while
/// the service knows one), the service's warning when the session can't be kept in the keyring,
/// and "Sign Out", which signs out at once. It keeps no state: it shows what the service holds.
///
///     auto* account = new AccountSection(&authService);   // the settings page puts it in a card
///
/// Controls a test finds by name: "accountEmailRow", "accountEmail" (the label), "accountStorageWarning",
/// "accountSignOutButton".
class AccountSection : public QWidget {
    Q_OBJECT
public:
    explicit AccountSection(AuthService* authService, QWidget* parent = nullptr);

    /// The address as shown, elided in the middle when it does not fit.
    QString shownEmail() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void refresh();
    void elideEmail();

    QPointer<AuthService> m_authService;
    QWidget* m_emailRow;
    QLabel* m_email;
    QString m_fullEmail;
    QLabel* m_storageWarning;
    QVButton* m_signOut;
};

} // namespace quorvel
