/*
 * Builds either the push-to-talk or the hands-free page from `kind`, and drives its picture
 * through an `OnboardingPageAnimation`. The constructor creates only the picture for its kind, so
 * one of `m_ring` and `m_waveform` stays null. It gives the animation two lambdas that hold that
 * picture's pointer: one draws a frame from the elapsed seconds, and one returns the picture to
 * rest. `showEvent` restarts the animation and `hideEvent` stops it.
 */
#include "ui/shell/OnboardingShortcutPage.h"

#include "ui/design/Color.h"
#include "ui/design/QVLabel.h"
#include "ui/shell/OnboardingAnimationCurves.h"
#include "ui/shell/OnboardingBreathingSymbol.h"
#include "ui/shell/OnboardingKeyPill.h"
#include "ui/shell/OnboardingPageAnimation.h"
#include "ui/shell/OnboardingPageParts.h"
#include "ui/shell/OnboardingPulseRing.h"

#include <QVBoxLayout>

namespace quorvel {

OnboardingShortcutPage::OnboardingShortcutPage(Kind kind, std::optional<HotkeyConfiguration> shortcut,
                                               QWidget* parent)
    : QWidget(parent)
    , m_kind(kind) {
    QVBoxLayout* column = OnboardingPageParts::column(this, OnboardingPageParts::relaxedSpacing);
    QString title;
    QString subtitle;
    QStringList steps;
    if (kind == Kind::pushToTalk) {
        setObjectName(QStringLiteral("onboardingPushToTalkPage"));
        m_ring = new OnboardingPulseRing;
        OnboardingPageParts::addCentred(column, m_ring);
        m_animation = new OnboardingPageAnimation(
            this,
            [ring = m_ring](double seconds) { ring->setPulse(OnboardingAnimationCurves::pulse(seconds)); },
            [ring = m_ring] { ring->setPulse(OnboardingAnimationCurves::pulseAtRest()); });
        title = QStringLiteral("Hold to Dictate");
        subtitle = QStringLiteral("Hold your hotkey, speak, release.");
        steps = {QStringLiteral("mic.fill"), QStringLiteral("text.cursor"),
                 QStringLiteral("checkmark.circle.fill")};
    } else {
        setObjectName(QStringLiteral("onboardingHandsFreePage"));
        m_waveform = new OnboardingBreathingSymbol(QStringLiteral("waveform"), 64, Color::systemTeal());
        m_waveform->setObjectName(QStringLiteral("onboardingBreathingWaveform"));
        // Setting rest here means the waveform has its rest scale before the first show. The ring
        // starts from its own default rest pulse.
        m_waveform->setScale(OnboardingAnimationCurves::breathAtRest());
        OnboardingPageParts::addCentred(column, m_waveform);
        m_animation = new OnboardingPageAnimation(
            this,
            [waveform = m_waveform](double seconds) {
                waveform->setScale(OnboardingAnimationCurves::breath(seconds));
            },
            [waveform = m_waveform] { waveform->setScale(OnboardingAnimationCurves::breathAtRest()); });
        title = QStringLiteral("Hands-Free");
        subtitle = QStringLiteral("Tap once to start. Tap again to stop.");
        steps = {QStringLiteral("play.fill"), QStringLiteral("waveform"), QStringLiteral("stop.fill")};
    }
    OnboardingPageParts::addCentred(column, OnboardingPageParts::title(title));
    column->addWidget(OnboardingPageParts::text(subtitle));
    // Without a shortcut there is no pill. The texts above and the step row below are laid out the
    // same either way.
    if (shortcut)
        OnboardingPageParts::addCentred(column, new OnboardingKeyPill(*shortcut));
    m_taken = new QVLabel(QString(), FontToken::qvCaption, ColorToken::qvWarning);
    m_taken->setObjectName(QStringLiteral("onboardingShortcutTaken"));
    // Plain text, so a program name in the taken line is shown literally and never read as markup.
    m_taken->setTextFormat(Qt::PlainText);
    m_taken->setAlignment(Qt::AlignCenter);
    m_taken->setWordWrap(true);
    // The label stays hidden until `setTakenLine` is given a non-empty line.
    m_taken->hide();
    column->addWidget(m_taken);
    OnboardingPageParts::addCentred(column, OnboardingPageParts::stepRow(steps));
}

void OnboardingShortcutPage::setTakenLine(const QString& line) {
    m_taken->setText(line);
    // An empty line clears and hides the label, so it takes no space in the column.
    m_taken->setVisible(!line.isEmpty());
}

bool OnboardingShortcutPage::isAnimationRunning() const {
    return m_animation->isRunning();
}

void OnboardingShortcutPage::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    m_animation->restart();
}

void OnboardingShortcutPage::hideEvent(QHideEvent* event) {
    // Stops the timers before the base handler runs, so no frame is drawn for a page that is being
    // hidden.
    m_animation->stop();
    QWidget::hideEvent(event);
}

} // namespace quorvel
