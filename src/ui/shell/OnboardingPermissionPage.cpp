/*
 * Builds one permission page from its model and keeps its status in step with the permissions
 * manager. The constructor lays out the picture, texts and buttons, connects only the grant signal
 * that matches the model's step, and calls `refreshStatus`. `refreshStatus` asks the model for a
 * status from `isGranted` and `reason`, then shows the Granted row, the hint card or neither. The
 * buttons go through `runAction` and `checkAgain` to the manager call for the step. Any step other
 * than microphone, speech recognition and accessibility is handled as input monitoring.
 */
#include "ui/shell/OnboardingPermissionPage.h"

#include "system/PermissionsManager.h"
#include "ui/design/Color.h"
#include "ui/design/DesignSystem.h"
#include "ui/design/Font.h"
#include "ui/design/QVButton.h"
#include "ui/design/QVCard.h"
#include "ui/design/QVLabel.h"
#include "ui/design/QVSymbol.h"
#include "ui/shell/OnboardingPageParts.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QVBoxLayout>

namespace quorvel {

namespace {

// Purple, and any value outside the listed cases, falls through to the purple return after the
// switch.
const QColor& symbolColor(PermissionPageModel::SymbolColor color) {
    switch (color) {
    case PermissionPageModel::SymbolColor::blue:
        return Color::systemBlue();
    case PermissionPageModel::SymbolColor::teal:
        return Color::systemTeal();
    case PermissionPageModel::SymbolColor::orange:
        return Color::systemOrange();
    case PermissionPageModel::SymbolColor::purple:
        break;
    }
    return Color::systemPurple();
}

// The check symbol is one pixel larger than the body text beside it (14 against 13).
QWidget* grantedLabel() {
    auto* row = new QWidget;
    row->setObjectName(QStringLiteral("permissionGranted"));
    DesignSystem::setRole(row, QVRole::clear);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    layout->addWidget(new QVSymbol(QStringLiteral("checkmark.circle.fill"), OnboardingPageParts::bodySize + 1,
                                   Color::qvSuccess()));
    layout->addWidget(new QVLabel(QStringLiteral("Granted"), Font::system(OnboardingPageParts::bodySize),
                                  ColorToken::qvSuccess));
    return row;
}

} // namespace

OnboardingPermissionPage::OnboardingPermissionPage(PermissionPageModel model, PermissionsManager* permissions,
                                                   std::function<void()> skipForNow, QWidget* parent)
    : QWidget(parent)
    , m_model(std::move(model))
    , m_permissions(permissions) {
    setObjectName(QStringLiteral("onboardingPermissionPage"));
    QVBoxLayout* column = OnboardingPageParts::column(this, OnboardingPageParts::compactSpacing);
    OnboardingPageParts::addCentred(
        column, OnboardingPageParts::symbol(m_model.symbol(), 48, symbolColor(m_model.symbolColor())));
    OnboardingPageParts::addCentred(column, OnboardingPageParts::title(m_model.title()));
    QVLabel* explanation = OnboardingPageParts::text(m_model.explanation());
    explanation->setObjectName(QStringLiteral("permissionExplanation"));
    column->addWidget(explanation);

    auto* action = new QVButton(QVButton::Kind::primary, m_model.actionTitle());
    action->setObjectName(QStringLiteral("permissionAction"));
    connect(action, &QPushButton::clicked, this, &OnboardingPermissionPage::runAction);
    OnboardingPageParts::addCentred(column, action);

    auto* again = new QVButton(QVButton::Kind::bordered, QStringLiteral("Check Again"));
    again->setObjectName(QStringLiteral("permissionCheckAgain"));
    connect(again, &QPushButton::clicked, this, &OnboardingPermissionPage::checkAgain);
    OnboardingPageParts::addCentred(column, again);

    // Only pages whose model offers it get a skip button. The lambda keeps its own copy of the
    // callback and does nothing when that callback is empty.
    if (m_model.offersSkipForNow()) {
        auto* skip = new QVButton(QVButton::Kind::bordered, QStringLiteral("Skip for Now"));
        skip->setObjectName(QStringLiteral("permissionSkipForNow"));
        connect(skip, &QPushButton::clicked, this, [skipForNow] {
            if (skipForNow)
                skipForNow();
        });
        OnboardingPageParts::addCentred(column, skip);
    }

    m_granted = grantedLabel();
    OnboardingPageParts::addCentred(column, m_granted);

    // The hint is an info symbol beside a wrapping label inside a card. `refreshStatus` fills in
    // its text.
    auto* hintContent = new QWidget;
    DesignSystem::setRole(hintContent, QVRole::clear);
    auto* hintRow = new QHBoxLayout(hintContent);
    hintRow->setContentsMargins(0, 0, 0, 0);
    hintRow->setSpacing(8);
    auto* info = new QVSymbol(QStringLiteral("info.circle"), 13, Color::qvTextTertiary());
    // The 1 px top inset moves the top-aligned symbol down by one pixel against the size-11 text.
    info->setContentsMargins(0, 1, 0, 0);
    hintRow->addWidget(info, 0, Qt::AlignTop);
    m_hintText = new QVLabel(QString(), Font::system(11), ColorToken::qvTextTertiary);
    m_hintText->setObjectName(QStringLiteral("permissionHintText"));
    m_hintText->setWordWrap(true);
    // Stretch factor 1 gives the label all of the row's spare width, so it wraps instead of
    // widening the card.
    hintRow->addWidget(m_hintText, 1);
    m_hint = new QVCard(hintContent);
    m_hint->setObjectName(QStringLiteral("permissionHint"));
    column->addSpacing(4);
    column->addWidget(m_hint);

    // Each page listens only to the change signal of its own grant. With `this` as context, the
    // connection ends when the page is destroyed.
    if (m_permissions) {
        const auto refresh = [this] { refreshStatus(); };
        switch (m_model.step()) {
        case OnboardingStep::microphone:
            connect(m_permissions, &PermissionsManager::microphoneGrantedChanged, this, refresh);
            break;
        case OnboardingStep::speechRecognition:
            connect(m_permissions, &PermissionsManager::speechRecognitionGrantedChanged, this, refresh);
            break;
        case OnboardingStep::accessibility:
            connect(m_permissions, &PermissionsManager::accessibilityGrantedChanged, this, refresh);
            break;
        default:
            connect(m_permissions, &PermissionsManager::inputMonitoringGrantedChanged, this, refresh);
            break;
        }
    }
    // Sets the first visibility and hint text. Until this call, both the Granted row and the hint
    // card would show.
    refreshStatus();
}

// A null manager reads as not granted. The default branch covers input monitoring.
bool OnboardingPermissionPage::isGranted() const {
    if (!m_permissions)
        return false;
    switch (m_model.step()) {
    case OnboardingStep::microphone:
        return m_permissions->microphoneGranted();
    case OnboardingStep::speechRecognition:
        return m_permissions->speechRecognitionGranted();
    case OnboardingStep::accessibility:
        return m_permissions->accessibilityGranted();
    default:
        return m_permissions->inputMonitoringGranted();
    }
}

// Only microphone, accessibility and input monitoring carry a message. Speech recognition and a
// null manager give an empty string.
QString OnboardingPermissionPage::reason() const {
    if (!m_permissions)
        return {};
    switch (m_model.step()) {
    case OnboardingStep::microphone:
        return m_permissions->microphoneMessage();
    case OnboardingStep::accessibility:
        return m_permissions->accessibilityMessage();
    case OnboardingStep::inputMonitoring:
        return m_permissions->inputMonitoringMessage();
    default:
        return {};
    }
}

// Both widgets depend on the same status kind, so at most one of them is visible. The hint text is
// set even while the card stays hidden.
void OnboardingPermissionPage::refreshStatus() {
    m_status = m_model.status(isGranted(), reason());
    m_granted->setVisible(m_status.kind == PermissionPageModel::Status::Kind::granted);
    m_hint->setVisible(m_status.kind == PermissionPageModel::Status::Kind::hint);
    m_hintText->setText(m_status.hintText);
}

void OnboardingPermissionPage::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Input monitoring is checked on every show. The refresh runs afterwards whatever the check
    // emits, so the page shows the current flag even when no signal fires.
    if (m_permissions && m_model.step() == OnboardingStep::inputMonitoring)
        m_permissions->checkInputMonitoring();
    refreshStatus();
}

void OnboardingPermissionPage::runAction() {
    // The guarded pointer is read once, so a manager destroyed since construction turns the click
    // into a no-op.
    PermissionsManager* permissions = m_permissions;
    if (!permissions)
        return;
    switch (m_model.step()) {
    case OnboardingStep::microphone:
        // The wizard keeps its pages: one that is no longer shown has been left.
        permissions->requestMicrophoneWithPolling(
            [page = QPointer<OnboardingPermissionPage>(this)] { return page && page->isVisible(); });
        break;
    case OnboardingStep::speechRecognition:
        permissions->requestSpeechRecognition();
        break;
    case OnboardingStep::accessibility:
        // No prompt exists here: the check answers at once and the poll picks up a later change.
        permissions->promptAccessibility();
        permissions->startPolling(permissions->accessibilityPollCheck());
        break;
    default:
        // No settings page grants global key events: check the session again and keep watching.
        permissions->recheckInputMonitoring();
        break;
    }
}

// Calls the step's check without requesting anything. The displayed status is updated by the
// connected change signal, not here.
void OnboardingPermissionPage::checkAgain() {
    PermissionsManager* permissions = m_permissions;
    if (!permissions)
        return;
    switch (m_model.step()) {
    case OnboardingStep::microphone:
        permissions->checkMicrophone();
        break;
    case OnboardingStep::speechRecognition:
        permissions->checkSpeechRecognition();
        break;
    case OnboardingStep::accessibility:
        permissions->recheckAccessibility();
        break;
    default:
        permissions->recheckInputMonitoring();
        break;
    }
}

} // namespace quorvel
