#pragma once

#include "system/HotkeyBindingStore.h"
#include "ui/shell/OnboardingStep.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <map>
#include <optional>

class QStackedWidget;

namespace quorvel {

class HotkeyManager;

class AppState;
class OnboardingProgressDots;
class OnboardingViewModel;
class PermissionsManager;
class QVButton;
class UserDefaults;

/// The first-run wizard the window router shows in place of the dashboard until onboarding is
/// complete: progress dots on top, the page of the current step in the middle (at most 500 wide),
/// and the navigation bar below (Back, Skip, Continue or "Get Started").
///
///     auto* wizard = new OnboardingView(appState);   // opens on the stored step
///
/// Each time the wizard comes on screen it re-reads the microphone, accessibility and speech grants.
/// The shortcut bindings are read once, when the wizard is built. "Get Started" completes
/// onboarding; the router may then replace the wizard from inside that click, and must do so with
/// `deleteLater`. Main thread.
class OnboardingView : public QWidget {
    Q_OBJECT

public:
    /// What the wizard works with. `defaults` is required and must outlive the wizard;
    /// `permissions` may be null (every grant reads as missing).
    struct Services {
        UserDefaults* defaults = nullptr;
        PermissionsManager* permissions = nullptr;
        /// Runs once, from "Get Started".
        std::function<void()> completeOnboarding;
        /// Asked whether another program holds the shortcuts the pages teach; may be null.
        HotkeyManager* hotkeys = nullptr;
    };

    /// As the window router builds it: everything comes from the dictation controller, and
    /// "Get Started" calls `AppState::completeOnboarding()`.
    explicit OnboardingView(AppState& appState, QWidget* parent = nullptr);
    explicit OnboardingView(Services services, QWidget* parent = nullptr);
    ~OnboardingView() override;

    OnboardingViewModel& model() const { return *m_model; }
    /// The page of the current step.
    QWidget* currentPage() const;
    QWidget* page(OnboardingStep step) const;

    /// The push-to-talk shortcut the summary names: the first shortcut of the push-to-talk
    /// binding, else the default binding's.
    static QString pushToTalkName(const HotkeyBindingStore& store);
    /// The first shortcut of the action's binding, when it has one that names a key or a
    /// modifier. A disabled binding still shows its shortcut.
    static std::optional<HotkeyConfiguration> firstShortcut(const HotkeyBindingStore& store,
                                                            HotkeyAction action);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void buildPages();
    void showStep(OnboardingStep step);
    void focusPrimary();

    Services m_services;
    QPointer<PermissionsManager> m_permissions;
    HotkeyBindingStore m_hotkeyStore;
    OnboardingViewModel* m_model;
    OnboardingProgressDots* m_dots;
    QStackedWidget* m_pages;
    std::map<OnboardingStep, QWidget*> m_pageOf;
    QVButton* m_back;
    QWidget* m_skip;
    QVButton* m_continue;
    QVButton* m_getStarted;
};

} // namespace quorvel
