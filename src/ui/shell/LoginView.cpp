#include "ui/shell/LoginView.h"

#include "account/LoginViewModel.h"
#include "ui/design/AppImages.h"
#include "ui/design/Color.h"
#include "ui/design/DesignSystem.h"
#include "ui/design/Font.h"
#include "ui/design/Motion.h"
#include "ui/shell/LoginCard.h"
#include "ui/shell/LoginSubmitButton.h"
#include "ui/shell/MarkedTextButton.h"
#include "ui/shell/QVAuthField.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace quorvel {

namespace {

// A plain-text label that wraps at the width it is given. Its minimum width is ignored, so a
// long unbroken text from the server is cut at the edge rather than widening the page.
QLabel* wrappedLabel(const QFont& font, const QColor& color, Qt::Alignment alignment, const QString& name) {
    auto* label = new QLabel;
    label->setObjectName(name);
    label->setTextFormat(Qt::PlainText);
    label->setTextInteractionFlags(Qt::NoTextInteraction);
    label->setWordWrap(true);
    label->setAlignment(alignment);
    label->setFont(font);
    label->setStyleSheet(QStringLiteral("color: %1;").arg(Color::css(color)));
    QSizePolicy policy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    label->setSizePolicy(policy);
    return label;
}

QVBoxLayout* column(int spacing) {
    auto* layout = new QVBoxLayout;
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    return layout;
}

// Switching the mode eases the heading and the fields; an error fades in and out.
constexpr Motion::Duration headingMotion{200};
constexpr Motion::Duration fieldsMotion{250};
constexpr Motion::Duration actionsMotion{200};

// The desktop's standard red, as the page draws its errors.
QColor errorColor() {
    return Color::withOpacity(Color::systemRed(), 0.85);
}

} // namespace

LoginView::LoginView(AuthService* authService, QWidget* parent)
    : QWidget(parent)
    , m_model(new LoginViewModel(authService, this)) {
    setObjectName(QStringLiteral("loginView"));
    DesignSystem::setRole(this, QVRole::page);
    setAttribute(Qt::WA_StyledBackground);

    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The form's controls take the focus, never the scroll area around them: Shift+Tab from the
    // first field reaches the last control.
    scroll->setFocusPolicy(Qt::NoFocus);
    auto* content = new QWidget;
    DesignSystem::setRole(content, QVRole::clear);
    scroll->setWidget(content);
    scroll->viewport()->setAutoFillBackground(false);

    auto* centred = new QVBoxLayout(content);
    centred->setContentsMargins(24, 0, 24, 0);
    centred->setSpacing(0);
    centred->addSpacerItem(new QSpacerItem(0, 60, QSizePolicy::Minimum, QSizePolicy::Expanding));
    // Centred between two stretches rather than by alignment: a layout measures an aligned item's
    // height at the column's whole width, where the card's wrapped lines seem to need fewer lines
    // than at its own width, and the logo would be squeezed.
    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->addStretch(1);
    row->addWidget(buildCard(), 0);
    row->addStretch(1);
    centred->addLayout(row);
    centred->addSpacerItem(new QSpacerItem(0, 60, QSizePolicy::Minimum, QSizePolicy::Expanding));

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(scroll);

    connect(m_email, &QVAuthField::textEdited, m_model, &LoginViewModel::setEmail);
    connect(m_password, &QVAuthField::textEdited, m_model, &LoginViewModel::setPassword);
    connect(m_confirm, &QVAuthField::textEdited, m_model, &LoginViewModel::setConfirmPassword);
    connect(m_model, &LoginViewModel::emailChanged, this, [this]() { m_email->setText(m_model->email()); });
    connect(m_model, &LoginViewModel::passwordChanged, this,
            [this]() { m_password->setText(m_model->password()); });
    connect(m_model, &LoginViewModel::confirmPasswordChanged, this,
            [this]() { m_confirm->setText(m_model->confirmPassword()); });
    connect(m_model, &LoginViewModel::stateChanged, this, &LoginView::refresh);
    connect(m_submit, &QPushButton::clicked, this, &LoginView::submit);
    // The boxes were disabled while the request ran, which took the keyboard focus away.
    connect(m_model, &LoginViewModel::submitFinished, this, &LoginView::focusErrorField);
    connect(m_modeButton, &QAbstractButton::clicked, m_model, &LoginViewModel::toggleMode);
    refresh();
}

LoginView::~LoginView() {
    // The password leaves with the page.
    m_password->clear();
    m_confirm->clear();
}

QWidget* LoginView::buildCard() {
    auto* card = new LoginCard;
    card->setObjectName(QStringLiteral("loginCard"));
    auto* stack = new QVBoxLayout(card);
    stack->setContentsMargins(LoginCard::padding, LoginCard::padding, LoginCard::padding, LoginCard::padding);
    stack->setSpacing(24);

    auto* logo = new QLabel;
    logo->setObjectName(QStringLiteral("loginLogo"));
    logo->setPixmap(AppImages::mark(120));
    logo->setAlignment(Qt::AlignCenter);
    stack->addWidget(logo);

    m_heading = new QWidget;
    auto* heading = column(4);
    m_heading->setLayout(heading);
    m_title = wrappedLabel(Font::qvHeadline(), Color::qvTextPrimary(), Qt::AlignCenter,
                           QStringLiteral("loginTitle"));
    m_subtitle = wrappedLabel(Font::qvSubtitle(), Color::qvTextSecondary(), Qt::AlignCenter,
                              QStringLiteral("loginSubtitle"));
    heading->addWidget(m_title);
    heading->addWidget(m_subtitle);
    stack->addWidget(m_heading);

    auto* fields = column(12);
    m_email = new QVAuthField(QStringLiteral("Email address"), false);
    m_email->lineEdit()->setObjectName(QStringLiteral("loginEmailField"));
    m_password = new QVAuthField(QStringLiteral("Password"), true);
    m_password->lineEdit()->setObjectName(QStringLiteral("loginPasswordField"));
    m_password->revealButton()->setObjectName(QStringLiteral("loginPasswordRevealButton"));
    m_confirm = new QVAuthField(QStringLiteral("Confirm password"), true);
    m_confirm->lineEdit()->setObjectName(QStringLiteral("loginConfirmPasswordField"));
    m_confirm->revealButton()->setObjectName(QStringLiteral("loginConfirmPasswordRevealButton"));
    m_mismatchHint = wrappedLabel(Font::qvCaption(), errorColor(), Qt::AlignLeft | Qt::AlignVCenter,
                                  QStringLiteral("loginMismatchHint"));
    m_mismatchHint->setText(LoginViewModel::mismatchMessage);
    m_mismatchHint->setContentsMargins(4, 0, 4, 0);
    fields->addWidget(m_email);
    fields->addWidget(m_password);
    fields->addWidget(m_confirm);
    fields->addWidget(m_mismatchHint);
    stack->addLayout(fields);

    auto* actions = column(12);
    m_submit = new LoginSubmitButton;
    m_submit->setObjectName(QStringLiteral("loginSubmitButton"));
    m_error = wrappedLabel(Font::qvCaption(), errorColor(), Qt::AlignCenter, QStringLiteral("loginError"));
    m_error->setContentsMargins(4, 0, 4, 0);
    actions->addWidget(m_submit);
    actions->addWidget(m_error);
    stack->addLayout(actions);

    m_modeButton = new MarkedTextButton;
    m_modeButton->setObjectName(QStringLiteral("loginModeButton"));
    m_modeButton->setFont(Font::qvCaption());
    stack->addWidget(m_modeButton, 0, Qt::AlignHCenter);

    m_storageWarning = wrappedLabel(Font::qvCaption(), Color::qvWarning(), Qt::AlignCenter,
                                    QStringLiteral("loginStorageWarning"));
    stack->addWidget(m_storageWarning);

    // Beneath the form: dictation on this computer alone, which needs no account.
    auto* local = column(2);
    m_localOnlyButton = new MarkedTextButton(localOnlyButtonText);
    m_localOnlyButton->setObjectName(QStringLiteral("loginLocalOnlyButton"));
    m_localOnlyButton->setFont(Font::qvCaption());
    auto* caption = wrappedLabel(Font::qvCaption(), Color::qvTextTertiary(), Qt::AlignCenter,
                                 QStringLiteral("loginLocalOnlyCaption"));
    caption->setText(localOnlyCaptionText);
    local->addWidget(m_localOnlyButton, 0, Qt::AlignHCenter);
    local->addWidget(caption);
    stack->addLayout(local);
    connect(m_localOnlyButton, &QAbstractButton::clicked, this, &LoginView::useOnThisComputerRequested);
    return card;
}

void LoginView::refresh() {
    const bool loading = m_model->isLoading();
    if (m_title->text() != m_model->title()) {
        m_title->setText(m_model->title());
        m_subtitle->setText(m_model->subtitle());
        Motion::fadeIn(m_heading, headingMotion);
    }
    Motion::setVisible(m_confirm, m_model->isSignUp(), fieldsMotion, Motion::fromTop);
    Motion::setVisible(m_mismatchHint, m_model->showsMismatchHint(), fieldsMotion);
    for (QVAuthField* field : {m_email, m_password, m_confirm})
        field->setEnabled(!loading);
    m_submit->setText(m_model->submitTitle());
    m_submit->setLoading(loading);
    m_submit->setEnabled(m_model->canSubmit());
    m_modeButton->setMarkedText(m_model->modeSwitchText());
    m_modeButton->setEnabled(!loading);
    m_localOnlyButton->setEnabled(!loading);

    const std::optional<QString> error = m_model->errorText();
    if (error)
        m_error->setText(*error);
    Motion::setVisible(m_error, error.has_value(), actionsMotion);
    const std::optional<QString> warning = m_model->sessionStorageWarning();
    m_storageWarning->setText(warning.value_or(QString()));
    m_storageWarning->setVisible(warning.has_value());
}

void LoginView::submit() {
    m_model->submit();
    // An error found before sending: the keyboard goes to the box it is about.
    if (m_model->localError())
        focusErrorField();
}

void LoginView::focusErrorField() {
    // The button waits for a valid password and confirmation, so an error after a submit is about
    // the address or comes from the server: either way the first box.
    if (m_model->errorText())
        m_email->lineEdit()->setFocus(Qt::OtherFocusReason);
}

// Return from the boxes: the page's buttons answer it themselves.
void LoginView::keyPressEvent(QKeyEvent* event) {
    const bool returnKey = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
    if (returnKey && modifiers == Qt::NoModifier) {
        if (m_model->canSubmit())
            submit();
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

} // namespace quorvel
