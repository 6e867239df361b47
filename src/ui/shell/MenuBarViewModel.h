#pragma once

#include "core/RecordingState.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <array>
#include <functional>

namespace quorvel {

class UserDefaults;

/// The rules of the tray's menu panel: the status text of each dictation state, the three level
/// bars, the last transcript with Copy and Paste (both off while it is empty), the language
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
    void changed();

private:
    UserDefaults& m_defaults;
    Actions m_actions;
    RecordingState m_state = RecordingState::idle;
    float m_level = 0;
    QString m_transcript;
    QStringList m_takenLines;
};

} // namespace quorvel
