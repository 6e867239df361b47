/*
 * Keeps the panel's state, which the program sets through setters, and derives what the panel
 * shows from it plus the stored settings. Each setter ignores an unchanged value. All except
 * setAudioLevel emit changed, and setAudioLevel emits audioLevelChanged instead. The language and
 * the shortcut names are read from UserDefaults on each call, and any change to the defaults is
 * passed on as changed. The four actions arrive as callbacks, and each one is skipped when it is
 * unbound.
 */
#include "ui/shell/MenuBarViewModel.h"

#include "core/AppState.h"
#include "platform/SettingsKeys.h"
#include "platform/UserDefaults.h"
#include "system/HotkeyBindingStore.h"
#include "system/ShortcutNames.h"

#include <QEasingCurve>

namespace quorvel {

namespace {
// Used when no language is stored.
const QString defaultLanguage = QStringLiteral("en");
}

const QList<MenuBarViewModel::Language>& MenuBarViewModel::languages() {
    // A function-local static, so the table is built once on first use.
    static const QList<Language> table{
        {QStringLiteral("en"), QStringLiteral("English")},
        {QStringLiteral("es"), QStringLiteral("Spanish")},
        {QStringLiteral("fr"), QStringLiteral("French")},
        {QStringLiteral("de"), QStringLiteral("German")},
        {QStringLiteral("it"), QStringLiteral("Italian")},
        {QStringLiteral("pt"), QStringLiteral("Portuguese")},
        {QStringLiteral("ja"), QStringLiteral("Japanese")},
        {QStringLiteral("zh"), QStringLiteral("Chinese")},
        {QStringLiteral("ko"), QStringLiteral("Korean")},
        {QStringLiteral("auto"), QStringLiteral("Auto-detect")},
    };
    return table;
}

double MenuBarViewModel::barHeight(int index, float level) {
    // An index outside the three bars gives a height of 0.
    if (index < 0 || index >= int(barFactors.size()))
        return 0;
    // Level 0 gives 4 pixels. Level 0.5 on bar 1 gives 0.5 × 12 × 1.0 + 4 = 10 pixels.
    return double(level) * 12.0 * barFactors[std::size_t(index)] + 4.0;
}

double MenuBarViewModel::animatedBarHeight(int index, double from, double to,
                                           std::chrono::milliseconds elapsed) {
    // Bar 2 waits 200 ms. At elapsed 250 ms it has moved for 50 ms: legs = 0 and within ≈ 0.17, so
    // it is about 17% of the way out, before easing.
    const auto moving = elapsed - index * barDelay;
    if (moving.count() <= 0)
        return from;
    const auto legs = moving.count() / barLeg.count();
    const double within = double(moving.count() % barLeg.count()) / double(barLeg.count());
    // Even legs go towards the new height, odd ones back.
    const double progress = legs % 2 == 0 ? within : 1.0 - within;
    // Static, so the curve is built once and shared by every bar and frame.
    static const QEasingCurve curve(QEasingCurve::InOutQuad);
    return from + (to - from) * curve.valueForProgress(progress);
}

QString MenuBarViewModel::statusText(RecordingState state) {
    switch (state) {
    case RecordingState::idle:
        return QStringLiteral("Ready");
    case RecordingState::recording:
        return QStringLiteral("Listening...");
    case RecordingState::processing:
        return QStringLiteral("Processing...");
    case RecordingState::processingHandsFree:
        return QStringLiteral("Cleaning up...");
    }
    // Reached only for a value outside the four named states.
    return QStringLiteral("Ready");
}

QString MenuBarViewModel::languageName(const QString& code) {
    for (const Language& language : languages()) {
        if (language.code == code)
            return language.name;
    }
    // An unknown or empty code is shown as English.
    return QStringLiteral("English");
}

MenuBarViewModel::MenuBarViewModel(UserDefaults& defaults, Actions actions, QObject* parent)
    : QObject(parent)
    , m_defaults(defaults)
    , m_actions(std::move(actions)) {
    // The language and the shortcuts may change on the settings page while the panel is open.
    connect(&m_defaults, &UserDefaults::changed, this, [this](const QString&) { Q_EMIT changed(); });
}

void MenuBarViewModel::setRecordingState(RecordingState state) {
    if (m_state == state)
        return;
    m_state = state;
    Q_EMIT changed();
}

void MenuBarViewModel::setAudioLevel(float level) {
    if (m_level == level)
        return;
    m_level = level;
    // Only the bars follow the level, so this emits audioLevelChanged and not changed.
    Q_EMIT audioLevelChanged(level);
}

void MenuBarViewModel::setLastTranscription(const QString& text) {
    if (m_transcript == text)
        return;
    m_transcript = text;
    Q_EMIT changed();
}

void MenuBarViewModel::setErrorMessage(const QString& message) {
    if (m_error == message)
        return;
    m_error = message;
    Q_EMIT changed();
}

void MenuBarViewModel::setNeedsCloudCredentials(bool needs) {
    if (m_needsCloudCredentials == needs)
        return;
    m_needsCloudCredentials = needs;
    Q_EMIT changed();
}

QString MenuBarViewModel::notice() const {
    // A failure takes priority. Without a failure and without a credentials need this returns
    // m_error, which is then empty.
    if (hasError() || !m_needsCloudCredentials)
        return m_error;
    return AppState::cloudCredentialsNeededMessage;
}

QStringList MenuBarViewModel::statusLines() const {
    QStringList lines;
    if (const QString line = notice(); !line.isEmpty())
        lines << line;
    // The notice comes first, and only when it is non-empty, followed by every taken-shortcut
    // line.
    return lines + m_takenLines;
}

void MenuBarViewModel::setTakenShortcutLines(const QStringList& lines) {
    if (m_takenLines == lines)
        return;
    m_takenLines = lines;
    Q_EMIT changed();
}

QString MenuBarViewModel::emptyHint() const {
    // The bindings are loaded on each call, so the hint names the current push-to-talk shortcut.
    return QStringLiteral("Hold ") + ShortcutNames::pushToTalk(HotkeyBindingStore::load(m_defaults)) +
           QStringLiteral(" to start dictating");
}

QString MenuBarViewModel::pasteShortcut() const {
    return ShortcutNames::forAction(HotkeyBindingStore::load(m_defaults), HotkeyAction::pasteLastTranscript);
}

QString MenuBarViewModel::language() const {
    const QVariant stored = m_defaults.value(SettingsKeys::language);
    // A missing or null stored value gives "en".
    return stored.isValid() && !stored.isNull() ? stored.toString() : defaultLanguage;
}

void MenuBarViewModel::chooseLanguage(const QString& code) {
    // Only writes the setting. The constructor's connection turns the defaults' change report into
    // changed.
    m_defaults.setValue(SettingsKeys::language, code);
}

void MenuBarViewModel::copy() {
    // The row stays clickable in some window managers' plain menus: check again.
    if (m_transcript.isEmpty() || !m_actions.copy)
        return;
    m_actions.copy(m_transcript);
}

void MenuBarViewModel::paste() {
    // As with copy, an empty transcript or an unbound action makes this do nothing.
    if (m_transcript.isEmpty() || !m_actions.paste)
        return;
    m_actions.paste(m_transcript);
}

void MenuBarViewModel::openDashboard() {
    // An unbound action makes this a no-op, and quit below follows the same rule.
    if (m_actions.openDashboard)
        m_actions.openDashboard();
}

void MenuBarViewModel::quit() {
    if (m_actions.quit)
        m_actions.quit();
}

} // namespace quorvel
