/*
 * Builds a vertical stack of the address row, the storage warning and the sign-out button, then
 * mirrors AuthService through refresh. refresh runs again whenever the service signals a change of
 * address or warning. The full address is kept in m_fullEmail while the label shows an elided
 * copy, and the event filter recomputes that copy on each resize of the label. The service is held
 * in a QPointer, which becomes null once the service is destroyed, and refresh then hides the row
 * and the warning.
 */
#include "ui/shell/AccountSection.h"

#include "account/AuthService.h"
#include "ui/design/Color.h"
#include "ui/design/Font.h"
#include "ui/design/QVButton.h"
#include "ui/design/QVLabel.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QVBoxLayout>

namespace quorvel {

AccountSection::AccountSection(AuthService* authService, QWidget* parent)
    : QWidget(parent)
    , m_authService(authService)
    , m_emailRow(new QWidget(this))
    , m_email(new QVLabel(QString(), FontToken::qvCaption, ColorToken::qvTextSecondary))
    , m_storageWarning(new QVLabel(QString(), FontToken::qvCaption, ColorToken::qvWarning))
    , m_signOut(new QVButton(QVButton::Kind::plain, QStringLiteral("Sign Out"))) {
    setObjectName(QStringLiteral("accountSection"));
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(12);

    m_emailRow->setObjectName(QStringLiteral("accountEmailRow"));
    auto* row = new QHBoxLayout(m_emailRow);
    row->setContentsMargins(0, 4, 0, 4);
    row->setSpacing(8);
    row->addWidget(new QVLabel(QStringLiteral("Account"), FontToken::qvLabel, ColorToken::qvTextSecondary));
    row->addStretch();
    m_email->setObjectName(QStringLiteral("accountEmail"));
    m_email->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // The address never widens the card: it is elided to the room it gets.
    m_email->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    m_email->setMinimumWidth(0);
    // This filter is what re-elides the address whenever the label changes width.
    m_email->installEventFilter(this);
    row->addWidget(m_email, 1);
    stack->addWidget(m_emailRow);

    m_storageWarning->setObjectName(QStringLiteral("accountStorageWarning"));
    m_storageWarning->setWordWrap(true);
    stack->addWidget(m_storageWarning);

    m_signOut->setObjectName(QStringLiteral("accountSignOutButton"));
    m_signOut->setFont(Font::qvBody());
    m_signOut->setTint(ColorToken::qvDanger);
    stack->addWidget(m_signOut, 0, Qt::AlignLeft);

    // Without a service nothing is connected, so Sign Out does nothing, and refresh hides both the
    // address row and the warning.
    if (authService) {
        connect(authService, &AuthService::currentUserEmailChanged, this, &AccountSection::refresh);
        connect(authService, &AuthService::sessionStorageWarningChanged, this, &AccountSection::refresh);
        connect(m_signOut, &QPushButton::clicked, authService, &AuthService::signOut);
    }
    refresh();
}

QString AccountSection::shownEmail() const {
    return m_email->text();
}

void AccountSection::refresh() {
    const std::optional<QString> email = m_authService ? m_authService->currentUserEmail() : std::nullopt;
    m_fullEmail = email.value_or(QString());
    // The row is shown whenever the service returns an address at all, even an empty one.
    m_emailRow->setVisible(email.has_value());
    elideEmail();
    const std::optional<QString> warning =
        m_authService ? m_authService->sessionStorageWarning() : std::nullopt;
    m_storageWarning->setText(warning.value_or(QString()));
    m_storageWarning->setVisible(warning.has_value());
}

void AccountSection::elideEmail() {
    // Before the first layout the label's width is 0, so 240 pixels is assumed; the resize event
    // that follows elides again to the real width.
    const int room = m_email->width() > 0 ? m_email->width() : 240;
    // ElideMiddle keeps the start and the end of the address and replaces the middle with an
    // ellipsis.
    m_email->setText(m_email->fontMetrics().elidedText(m_fullEmail, Qt::ElideMiddle, room));
}

bool AccountSection::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_email && event->type() == QEvent::Resize)
        elideEmail();
    // The event still reaches the base handler, so the label handles its own resize as usual.
    return QWidget::eventFilter(watched, event);
}

} // namespace quorvel
