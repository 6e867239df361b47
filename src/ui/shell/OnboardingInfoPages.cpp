/*
 * Builds the wizard's pages that only display things. Each public function makes a named,
 * parentless page, gives it a vertical column through OnboardingPageParts, and adds a centred
 * badge or logo, a title and body text. processingExplainer also adds two ring samples from
 * ringSample, each a GlowingRingView with a fixed state and level and a caption below it. The
 * pages have no parent, so whoever receives one must parent or delete it. Object names on pages
 * and key widgets give stable handles for finding them.
 */
#include "ui/shell/OnboardingInfoPages.h"

#include "core/RecordingState.h"
#include "ui/design/AppImages.h"
#include "ui/design/Color.h"
#include "ui/design/DesignSystem.h"
#include "ui/design/Font.h"
#include "ui/design/QVLabel.h"
#include "ui/design/QVSymbol.h"
#include "ui/shell/GlowingRingView.h"
#include "ui/shell/OnboardingGlowBadge.h"
#include "ui/shell/OnboardingPageParts.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace quorvel {

namespace {

// The names are plain Latin-1 literals, hence fromLatin1. The page is returned without a parent or
// a layout.
QWidget* page(const char* name) {
    auto* widget = new QWidget;
    widget->setObjectName(QString::fromLatin1(name));
    return widget;
}

// One sample of the indicator: its ring at 90 × 90 and a caption below.
QWidget* ringSample(RecordingState state, float level, const QString& caption, const char* name) {
    auto* sample = new QWidget;
    DesignSystem::setRole(sample, QVRole::clear);
    auto* column = new QVBoxLayout(sample);
    // With zero margins, the spacing of 12 is the only gap between the ring and its caption.
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    auto* ring = new GlowingRingView;
    ring->setObjectName(QString::fromLatin1(name));
    // A fixed 90 × 90 keeps both rings the same size whatever the row's layout offers.
    ring->setFixedSize(90, 90);
    // The model is set once: the ring shows the given state and level, and nothing here changes it
    // later.
    ring->setModel(GlowingRingModel{state, level});
    column->addWidget(ring, 0, Qt::AlignHCenter);
    column->addWidget(new QVLabel(caption, Font::system(13), ColorToken::qvTextSecondary), 0,
                      Qt::AlignHCenter);
    return sample;
}

} // namespace

QWidget* OnboardingInfoPages::welcome() {
    // welcome uses compactSpacing and largeTitle. howToUse, processingExplainer and privacyTip use
    // relaxedSpacing and title, and accessingApp pairs relaxedSpacing with largeTitle.
    QWidget* widget = page("onboardingWelcomePage");
    QVBoxLayout* column = OnboardingPageParts::column(widget, OnboardingPageParts::compactSpacing);
    OnboardingPageParts::addCentred(column, OnboardingGlowBadge::logoMark());
    OnboardingPageParts::addCentred(column,
                                    OnboardingPageParts::largeTitle(QStringLiteral("Welcome to Quorvel")));
    // The body text is added without addCentred, unlike the badge and the title, so it takes the
    // column's full width.
    column->addWidget(OnboardingPageParts::text(
        QStringLiteral("Voice-to-text that adapts to how you write.\nLet's set up a few things first.")));
    return widget;
}

QWidget* OnboardingInfoPages::howToUse() {
    QWidget* widget = page("onboardingHowToUsePage");
    QVBoxLayout* column = OnboardingPageParts::column(widget, OnboardingPageParts::relaxedSpacing);
    // This page shows the mark in a plain QLabel at 48 rather than a glow badge. The fixed size
    // matches the pixmap, so the label doesn't stretch in the column.
    auto* logo = new QLabel;
    logo->setObjectName(QStringLiteral("onboardingSmallLogo"));
    logo->setPixmap(AppImages::mark(48));
    logo->setFixedSize(48, 48);
    OnboardingPageParts::addCentred(column, logo);
    OnboardingPageParts::addCentred(column,
                                    OnboardingPageParts::title(QStringLiteral("Here's How to Use Quorvel")));
    column->addWidget(OnboardingPageParts::text(QStringLiteral("A quick look at the basics.")));
    return widget;
}

QWidget* OnboardingInfoPages::processingExplainer() {
    QWidget* widget = page("onboardingProcessingExplainerPage");
    QVBoxLayout* column = OnboardingPageParts::column(widget, OnboardingPageParts::relaxedSpacing);
    OnboardingPageParts::addCentred(column,
                                    OnboardingPageParts::title(QStringLiteral("What the Colors Mean")));
    auto* samples = new QWidget;
    DesignSystem::setRole(samples, QVRole::clear);
    auto* row = new QHBoxLayout(samples);
    row->setContentsMargins(0, 0, 0, 0);
    // The two samples sit 40 apart, and the whole row is centred below the title.
    row->setSpacing(40);
    // Recording gets level 0.4 and processing gets 0, so the two rings differ in both state and
    // level.
    row->addWidget(
        ringSample(RecordingState::recording, 0.4f, QStringLiteral("Listening..."), "listeningRing"));
    row->addWidget(
        ringSample(RecordingState::processing, 0.0f, QStringLiteral("Polishing"), "polishingRing"));
    OnboardingPageParts::addCentred(column, samples);
    column->addWidget(OnboardingPageParts::text(QStringLiteral("Green means we're cleaning up your text.")));
    return widget;
}

QWidget* OnboardingInfoPages::privacyTip() {
    QWidget* widget = page("onboardingPrivacyTipPage");
    QVBoxLayout* column = OnboardingPageParts::column(widget, OnboardingPageParts::relaxedSpacing);
    OnboardingPageParts::addCentred(column, OnboardingGlowBadge::privacyLock());
    OnboardingPageParts::addCentred(column, OnboardingPageParts::title(QStringLiteral("Chat History")));
    column->addWidget(OnboardingPageParts::text(
        QStringLiteral("History stays on this computer. Or turn it off entirely.")));
    // The hint is a small gear symbol beside a caption, both in the tertiary text colour and
    // centred under the body text.
    auto* hint = new QWidget;
    DesignSystem::setRole(hint, QVRole::clear);
    auto* row = new QHBoxLayout(hint);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    row->addWidget(new QVSymbol(QStringLiteral("gear"), 11, Color::qvTextTertiary()), 0, Qt::AlignVCenter);
    row->addWidget(new QVLabel(QStringLiteral("Privacy Mode in Settings"), Font::systemCaption(),
                               ColorToken::qvTextTertiary),
                   0, Qt::AlignVCenter);
    OnboardingPageParts::addCentred(column, hint);
    return widget;
}

QWidget* OnboardingInfoPages::accessingApp() {
    QWidget* widget = page("onboardingAccessingAppPage");
    QVBoxLayout* column = OnboardingPageParts::column(widget, OnboardingPageParts::relaxedSpacing);
    // logoMark makes a new badge on each call, so this page and welcome each own their own
    // instance.
    OnboardingPageParts::addCentred(column, OnboardingGlowBadge::logoMark());
    OnboardingPageParts::addCentred(column, OnboardingPageParts::largeTitle(QStringLiteral("You're Ready")));
    column->addWidget(OnboardingPageParts::text(QStringLiteral("Find Quorvel in your system tray, always.")));
    return widget;
}

} // namespace quorvel
