#pragma once

class QWidget;

namespace quorvel {

/// The wizard's pages that only show something: the welcome, the introduction, the indicator's
/// colours, the history tip and the closing page. None has controls or state of its own; the
/// colours page's rings animate only while it is shown. Main thread.
struct OnboardingInfoPages {
    static QWidget* welcome();
    static QWidget* howToUse();
    static QWidget* processingExplainer();
    static QWidget* privacyTip();
    static QWidget* accessingApp();
};

} // namespace quorvel
