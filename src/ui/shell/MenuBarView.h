#pragma once

#include <QWidget>

class QLabel;
class QMenu;

namespace quorvel {

class MenuBarViewModel;
class MenuLevelBars;
class QVElidedLabel;
class QVMenuRow;
class QVStatusDot;

/// The tray's menu panel, 300 pixels wide: the dictation status with the microphone level while
/// recording, the last failure under it while there is one, the last transcript with a copy button
/// (or the shortcut hint), the rows Dashboard, Copy Last Transcript, Paste Last Transcript and
/// Shortcuts, the language menu and "Quit Quorvel" (Ctrl+Q too, while the panel has the focus). The
/// arrow keys and Tab move through its buttons and rows and Return runs the focused one. A thin
/// widget over MenuBarViewModel.
///
/// Controls a test finds by name: "menuStatusText", "menuLevelBars", "menuErrorText",
/// "menuTranscript", "menuCopyButton", "menuHint", "menuDashboardRow", "menuCopyRow", "menuPasteRow",
/// "menuShortcutsRow", "menuLanguageButton", "menuLanguageName", "menuQuitRow".
class MenuBarView : public QWidget {
    Q_OBJECT
public:
    static constexpr int panelWidth = 300;

    explicit MenuBarView(MenuBarViewModel& model, QWidget* parent = nullptr);

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void refresh();
    void fillLanguageMenu();

    MenuBarViewModel& m_model;
    QVStatusDot* m_dot = nullptr;
    QLabel* m_status = nullptr;
    MenuLevelBars* m_bars = nullptr;
    QWidget* m_errorRow = nullptr;
    QVElidedLabel* m_error = nullptr;
    QWidget* m_hintRow = nullptr;
    QLabel* m_hint = nullptr;
    QLabel* m_taken = nullptr;
    QWidget* m_transcriptRow = nullptr;
    QVElidedLabel* m_transcript = nullptr;
    QVMenuRow* m_copyRow = nullptr;
    QVMenuRow* m_pasteRow = nullptr;
    QLabel* m_languageName = nullptr;
    QMenu* m_languageMenu = nullptr;
};

} // namespace quorvel
