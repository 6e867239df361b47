/*
 * Builds the first-run wizard: a row of progress dots, an optional warning that settings are not
 * being saved, the step pages stacked and centred under a width cap, and a navigation bar. The
 * buttons only call actions on the OnboardingViewModel. The view follows the model's
 * currentStepChanged signal in showStep, which swaps the page, moves the dots and shows or hides
 * the buttons. Pages are built once by buildPages and looked up by step through m_pageOf, so the
 * constructor must build them before its first showStep. Shortcut names come from the binding
 * store read at construction, while permission grants are checked again each time the wizard is
 * shown.
 */
#include "ui/shell/OnboardingView.h"

#include "core/AppState.h"
#include "system/HotkeyManager.h"
#include "system/PermissionsManager.h"
#include "system/ShortcutNames.h"
#include "ui/design/DesignSystem.h"
#include "ui/design/Font.h"
#include "ui/design/Motion.h"
#include "ui/design/QVButton.h"
#include "ui/design/QVLabel.h"
#include "ui/shell/HotkeySettingsModel.h"
#include "ui/shell/OnboardingInfoPages.h"
#include "ui/shell/OnboardingPermissionPage.h"
#include "ui/shell/OnboardingProgressDots.h"
#include "ui/shell/OnboardingReadyPage.h"
#include "ui/shell/OnboardingShortcutPage.h"
#include "ui/shell/OnboardingViewModel.h"

#include <QHBoxLayout>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <tuple>

namespace quorvel {

namespace {

// A new page fades in, as the pages' default transition.
constexpr Motion::Duration pageFade{350};

// Pages never grow wider than this. In a wider window the two stretches in the page row take up
// the extra space.
constexpr int pageMaximumWidth = 500;
// One padding value serves the dots' top margin, the notice's sides, the page row's sides and all
// four sides of the bar.
constexpr int barPadding = 24;

// Copies the controller's defaults, permissions manager and hotkey manager into a Services value.
// The completion callback holds a QPointer, so if the AppState is gone when "Get Started" is
// clicked, the call does nothing instead of touching a destroyed object.
OnboardingView::Services servicesOf(AppState& appState) {
    const AppState::Services& services = appState.services();
    return {services.defaults, services.permissionsManager,
            [state = QPointer<AppState>(&appState)] {
                if (state)
                    state->completeOnboarding();
            },
            services.hotkeyManager};
}

// Every bar button uses the 13-point system font. The primary kind is semibold and the others are
// regular. Each button gets the given Latin-1 string as its object name.
QVButton* navigationButton(QVButton::Kind kind, const QString& title, const char* name) {
    auto* button = new QVButton(kind, title);
    button->setObjectName(QString::fromLatin1(name));
    button->setFont(
        Font::system(13, kind == QVButton::Kind::primary ? FontWeight::semibold : FontWeight::regular));
    return button;
}

} // namespace

// Delegates to the Services constructor, so both ways of building the wizard run the same setup.
OnboardingView::OnboardingView(AppState& appState, QWidget* parent)
    : OnboardingView(servicesOf(appState), parent) {}

// These initializers read m_services after it has taken the moved value. That works only because
// m_services is declared before m_permissions, m_hotkeyStore and m_model. Loading the store
// dereferences defaults, so a null defaults is not allowed. The model is parented to this view and
// is destroyed with it.
OnboardingView::OnboardingView(Services services, QWidget* parent)
    : QWidget(parent)
    , m_services(std::move(services))
    , m_permissions(m_services.permissions)
    , m_hotkeyStore(HotkeyBindingStore::load(*m_services.defaults))
    , m_model(new OnboardingViewModel(*m_services.defaults, m_services.completeOnboarding, this)) {
    setObjectName(QStringLiteral("onboardingView"));
    DesignSystem::setRole(this, QVRole::page);
    // Lets the style sheet paint the background of this plain QWidget subclass, which it otherwise
    // would not do.
    setAttribute(Qt::WA_StyledBackground);

    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);

    // The dots start on the model's current step, which is the step restored from the settings.
    m_dots = new OnboardingProgressDots(m_model->currentStep());
    auto* dotsRow = new QHBoxLayout;
    dotsRow->setContentsMargins(0, barPadding, 0, 0);
    dotsRow->addWidget(m_dots, 0, Qt::AlignHCenter | Qt::AlignVCenter);
    root->addLayout(dotsRow);
    // Finishing the set-up means nothing when it cannot be saved: say so on every step.
    if (const QString notice = m_model->settingsNotice(); !notice.isEmpty()) {
        auto* line = new QVLabel(notice, FontToken::qvCaption, ColorToken::qvWarning);
        line->setObjectName(QStringLiteral("onboardingSettingsNotice"));
        line->setWordWrap(true);
        line->setAlignment(Qt::AlignHCenter);
        line->setContentsMargins(barPadding, 8, barPadding, 0);
        root->addWidget(line);
    }
    // This stretch and the one after the page row split the spare height equally, which centres
    // the page vertically.
    root->addStretch(1);

    m_pages = new QStackedWidget;
    m_pages->setObjectName(QStringLiteral("onboardingPages"));
    DesignSystem::setRole(m_pages, QVRole::clear);
    m_pages->setMaximumWidth(pageMaximumWidth);
    buildPages();
    auto* pageRow = new QHBoxLayout;
    pageRow->setContentsMargins(barPadding, 0, barPadding, 0);
    // The page takes all the width it may (up to its maximum); the stretches share the rest.
    pageRow->addStretch(1);
    pageRow->addWidget(m_pages, 1000);
    pageRow->addStretch(1);
    root->addLayout(pageRow);
    root->addStretch(1);

    auto* bar = new QHBoxLayout;
    bar->setContentsMargins(barPadding, barPadding, barPadding, barPadding);
    bar->setSpacing(8);
    m_back = navigationButton(QVButton::Kind::bordered, QStringLiteral("Back"), "onboardingBack");
    m_back->setTint(ColorToken::qvTextSecondary);
    bar->addWidget(m_back);
    bar->addStretch(1);
    auto* skip = navigationButton(QVButton::Kind::plain, QStringLiteral("Skip"), "onboardingSkip");
    skip->setTint(ColorToken::qvTextTertiary);
    // Skip sits inside a container with an 8-pixel right margin. showStep hides the container
    // rather than the button, so the button and its gap vanish together.
    m_skip = new QWidget;
    DesignSystem::setRole(m_skip, QVRole::clear);
    auto* skipBox = new QHBoxLayout(m_skip);
    skipBox->setContentsMargins(0, 0, 8, 0);
    skipBox->addWidget(skip);
    bar->addWidget(m_skip);
    m_continue = navigationButton(QVButton::Kind::primary, QStringLiteral("Continue"), "onboardingContinue");
    bar->addWidget(m_continue);
    m_getStarted =
        navigationButton(QVButton::Kind::primary, QStringLiteral("Get Started"), "onboardingGetStarted");
    bar->addWidget(m_getStarted);
    root->addLayout(bar);

    // Each connection below uses the model as its receiver, so it is dropped automatically when
    // the model is destroyed.
    OnboardingViewModel* model = m_model;
    connect(m_back, &QPushButton::clicked, model, &OnboardingViewModel::back);
    connect(skip, &QPushButton::clicked, model, &OnboardingViewModel::skip);
    connect(m_continue, &QPushButton::clicked, model, &OnboardingViewModel::continueToNextStep);
    // Nothing may follow: completing onboarding can replace this wizard.
    connect(m_getStarted, &QPushButton::clicked, model, &OnboardingViewModel::getStarted);
    connect(model, &OnboardingViewModel::currentStepChanged, this, &OnboardingView::showStep);
    // The model emits nothing for the step it restored, so this call sets the page, the dots and
    // the buttons for the opening step.
    showStep(m_model->currentStep());
}

OnboardingView::~OnboardingView() = default;

// If the store has a nameable push-to-talk shortcut, its name is used. Otherwise, for example when
// the binding is missing or its first shortcut is empty, the name comes from the default bindings.
QString OnboardingView::pushToTalkName(const HotkeyBindingStore& store) {
    if (const auto shortcut = firstShortcut(store, HotkeyAction::pushToTalk))
        return ShortcutNames::forPeople(*shortcut);
    return ShortcutNames::pushToTalk(HotkeyBindingStore::defaults());
}

// Only the first configuration of the binding is considered. If that one names nothing, the result
// is empty even when later configurations exist.
std::optional<HotkeyConfiguration> OnboardingView::firstShortcut(const HotkeyBindingStore& store,
                                                                 HotkeyAction action) {
    const auto it = store.bindings.find(action);
    if (it == store.bindings.end() || it->second.configs.isEmpty())
        return std::nullopt;
    // A stored shortcut of no key and no modifier names nothing: no pill for it.
    const HotkeyConfiguration& first = it->second.configs.first();
    if (ShortcutNames::forPeople(first).isEmpty())
        return std::nullopt;
    return first;
}

// Pages are added to the stack in step order. Navigation never uses stack indexes: showStep and
// page() find pages through m_pageOf, so a step added without a page would show nothing.
void OnboardingView::buildPages() {
    PermissionsManager* permissions = m_services.permissions;
    OnboardingViewModel* model = m_model;
    const auto add = [this](OnboardingStep step, QWidget* page) {
        m_pageOf[step] = page;
        m_pages->addWidget(page);
    };
    add(OnboardingStep::welcome, OnboardingInfoPages::welcome());
    // All four permission pages share one permissions manager. The captured model pointer gives
    // the speech page's "Skip for Now" its one-step move.
    for (OnboardingStep step : {OnboardingStep::microphone, OnboardingStep::speechRecognition,
                                OnboardingStep::accessibility, OnboardingStep::inputMonitoring})
        add(step, new OnboardingPermissionPage(PermissionPageModel(step), permissions,
                                               [model] { model->skipForNow(); }));
    // The ready page's push-to-talk name is worked out once, here, from the store read at
    // construction.
    add(OnboardingStep::ready, new OnboardingReadyPage(permissions, pushToTalkName(m_hotkeyStore)));
    add(OnboardingStep::howToUse, OnboardingInfoPages::howToUse());
    for (const auto& [step, kind, action] :
         {std::tuple{OnboardingStep::pushToTalk, OnboardingShortcutPage::Kind::pushToTalk,
                     HotkeyAction::pushToTalk},
          std::tuple{OnboardingStep::handsFree, OnboardingShortcutPage::Kind::handsFree,
                     HotkeyAction::handsFree}}) {
        // Each shortcut page shows the first nameable shortcut of its action, or none.
        const std::optional<HotkeyConfiguration> shortcut = firstShortcut(m_hotkeyStore, action);
        auto* page = new OnboardingShortcutPage(kind, shortcut);
        add(step, page);
        // As the settings page does: a shortcut another program holds is said on its page.
        if (shortcut && m_services.hotkeys) {
            // The callback guards the page with a QPointer, so a reply that arrives after the page
            // is deleted is ignored. Only the first taken shortcut is described.
            m_services.hotkeys->probeTaken({*shortcut}, [page = QPointer<OnboardingShortcutPage>(page),
                                                         action](QList<HotkeyConfiguration> taken) {
                if (page && !taken.isEmpty())
                    page->setTakenLine(HotkeySettingsModel::takenLine(action, taken.first()));
            });
        }
    }
    add(OnboardingStep::processingExplainer, OnboardingInfoPages::processingExplainer());
    add(OnboardingStep::privacyTip, OnboardingInfoPages::privacyTip());
    add(OnboardingStep::accessingApp, OnboardingInfoPages::accessingApp());
}

QWidget* OnboardingView::currentPage() const {
    return m_pages->currentWidget();
}

// Returns null for any step that has no page in m_pageOf.
QWidget* OnboardingView::page(OnboardingStep step) const {
    const auto it = m_pageOf.find(step);
    return it == m_pageOf.end() ? nullptr : it->second;
}

// changed is read before switching pages, so the fade plays only when a different page comes up. A
// repeated signal for the step already shown does not fade it again.
void OnboardingView::showStep(OnboardingStep step) {
    QWidget* shown = page(step);
    const bool changed = m_pages->currentWidget() != shown;
    m_pages->setCurrentWidget(shown);
    if (changed && shown)
        Motion::fadeIn(shown, pageFade);
    m_dots->setCurrentStep(step);
    m_back->setVisible(m_model->showsBack());
    m_skip->setVisible(m_model->showsSkip());
    // The primary button keeps the keyboard focus from step to step: at the last step the focus
    // moves from Continue to Get Started rather than to whatever follows a hidden button.
    const bool primaryFocused = m_continue->hasFocus() || m_getStarted->hasFocus();
    // The focus check above must come before these visibility changes. Hiding a focused Continue
    // moves the focus elsewhere, and the check would then read false.
    m_getStarted->setVisible(m_model->showsGetStarted());
    m_continue->setVisible(!m_model->showsGetStarted());
    if (primaryFocused)
        focusPrimary();
}

// TabFocusReason gives the button the same focus treatment as reaching it with the Tab key.
void OnboardingView::focusPrimary() {
    (m_model->showsGetStarted() ? m_getStarted : m_continue)->setFocus(Qt::TabFocusReason);
}

void OnboardingView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Return and Space walk on from the first page too: the primary button has the focus unless
    // something of the wizard already holds it.
    if (QWidget* focused = window()->focusWidget(); !focused || !isAncestorOf(focused))
        focusPrimary();
    // m_permissions is a QPointer, so if the manager has been destroyed these checks are skipped.
    // Input monitoring is not checked here.
    if (PermissionsManager* permissions = m_permissions) {
        permissions->checkMicrophone();
        permissions->checkAccessibility();
        permissions->checkSpeechRecognition();
    }
}

} // namespace quorvel
