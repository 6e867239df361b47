#pragma once

#include "core/RecordingState.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <array>
#include <chrono>
#include <functional>

namespace quorvel {

class UserDefaults;

/// The rules of the tray's menu panel: the status text of each dictation state, the three level
/// bars, the last failure while there is one, the last transcript with Copy and Paste (both off
/// while it is empty), the language
/// chosen under "language" and the shortcut names the panel shows. It owns no service: the
/// program binds it to the controller's properties and gives it the four actions.
///
///     MenuBarViewModel menu(defaults, {copy, paste, openDashboard, quit});
///     menu.setRecordingState(state);  menu.setLastTranscription(text);
///     menu.paste();                    // runs the paste action only for a non-empty transcript
///
/// `changed()` says that anything shown may have changed. Main thread.
class MenuBarViewModel : public QObject {
    Q_OBJECT
public:
    struct Actions {
        /// Puts the text on the clipboard.
        std::function<void(const QString&)> copy;
        /// Types the text into the application the user came from.
        std::function<void(const QString&)> paste;
        std::function<void()> openDashboard;
        std::function<void()> quit;
    };

    struct Language {
        QString code;
        QString name;
    };

    /// The ten languages of the menu, in menu order.
    static const QList<Language>& languages();
    /// The height in pixels of bar `index` (0, 1, 2) at microphone level `level`.
    static double barHeight(int index, float level);
    static constexpr std::array<double, 3> barFactors{0.6, 1.0, 0.8};
    /// One leg of a bar's motion after a level change, and the wait of each bar (bar i waits i legs'
    /// delay: 0, 0.1 s and 0.2 s).
    static constexpr std::chrono::milliseconds barLeg{300};
    static constexpr std::chrono::milliseconds barDelay{100};
    /// Bar `index`'s height `elapsed` after the level changed from `from` to `to` pixels: after its
    /// delay it eases in and out to `to` in one leg, back to `from` in the next, and so on for as
    /// long as the level stays.
    static double animatedBarHeight(int index, double from, double to, std::chrono::milliseconds elapsed);
    static QString statusText(RecordingState state);
    /// The name shown for a stored language code: its table name, "English" for anything else.
    static QString languageName(const QString& code);

    MenuBarViewModel(UserDefaults& defaults, Actions actions, QObject* parent = nullptr);

    RecordingState recordingState() const { return m_state; }
    void setRecordingState(RecordingState state);
    float audioLevel() const { return m_level; }
    void setAudioLevel(float level);
    QString lastTranscription() const { return m_transcript; }
    void setLastTranscription(const QString& text);
    /// The controller's last failure, shown under the status while set; empty for none.
    QString errorMessage() const { return m_error; }
    void setErrorMessage(const QString& message);
    bool hasError() const { return !m_error.isEmpty(); }
    /// Cloud transcription has neither a key nor an account (and local-only mode is off).
    void setNeedsCloudCredentials(bool needs);
    /// The line under the status: the last failure, else what the cloud lacks; empty for none.
    QString notice() const;
    /// Every status line the panel shows under the status, in its order: the notice, then the
    /// taken shortcuts. The plain menu shows the same.
    QStringList statusLines() const;

    QString statusText() const { return statusText(m_state); }
    /// The bars show only while recording.
    bool showsLevelBars() const { return m_state == RecordingState::recording; }
    bool hasTranscript() const { return !m_transcript.isEmpty(); }
    /// "Hold <push-to-talk shortcut> to start dictating", with the current shortcut.
    QString emptyHint() const;
    /// The paste-last shortcut as the paste row's badge; empty when it has none.
    QString pasteShortcut() const;
    static QString quitShortcut() { return QStringLiteral("Ctrl + Q"); }
    /// One line per shortcut another program holds (they do nothing here), as the settings page
    /// words them; empty when none is.
    QStringList takenShortcutLines() const { return m_takenLines; }
    void setTakenShortcutLines(const QStringList& lines);

    /// The stored language code (default "en").
    QString language() const;
    QString languageName() const { return languageName(language()); }
    void chooseLanguage(const QString& code);

    void copy();
    void paste();
    void openDashboard();
    void quit();

Q_SIGNALS:
    /// Anything the panel shows, except the microphone level.
    void changed();
    /// The level comes about 30 times a second while recording; only the bars follow it.
    void audioLevelChanged(float level);

private:
    UserDefaults& m_defaults;
    Actions m_actions;
    RecordingState m_state = RecordingState::idle;
    float m_level = 0;
    QString m_transcript;
    QString m_error;
    bool m_needsCloudCredentials = false;
    QStringList m_takenLines;
};

} // namespace quorvel
