#pragma once

#include "ui/shell/SettingsViewModel.h"

#include <QScrollArea>

#include <map>
#include <vector>

class QComboBox;
class QVBoxLayout;

namespace quorvel {

class EngineOptionCard;
class QVButton;
class QVLabel;
class QVSymbol;
class QVToggle;

/// The Settings page: the account card's slot, then the sections "General", "Privacy & Data",
/// "Hotkey", "Transcription", "Permissions" and "About", each a title over a card, in a vertical
/// scroll area. A thin widget over SettingsViewModel: it fills its controls from the model
/// without firing their handlers and hands every change to the model. "Change Hotkeys" opens the
/// shortcut editor (HotkeySettingsSheet) over freshly loaded bindings.
///
///     auto* page = new SettingsView(defaults, SettingsServices::of(appState, &loginItems, &updater));
///     page->setAccountCard(new AccountCard(...));
class SettingsView : public QScrollArea {
    Q_OBJECT
public:
    SettingsView(UserDefaults& defaults, SettingsServices services, BundleInfo bundle = BundleInfo::main(),
                 QWidget* parent = nullptr);
    ~SettingsView() override;

    SettingsViewModel& model() { return m_model; }
    /// Places the account card at the top of the page (the slot "accountCardSlot"); the page owns it.
    void setAccountCard(QWidget* card);
    /// Opens the shortcut editor, as "Change Hotkeys" does.
    void openShortcutEditor();

protected:
    void showEvent(QShowEvent* event) override;

private:
    struct PermissionWidgets {
        QVSymbol* mark;
        QVLabel* reason;
        QVButton* grant;
    };

    QWidget* section(const QString& title, const QString& objectName, QVBoxLayout*& cardColumn);
    QWidget* switchRow(SettingsViewModel::Switch id);
    void buildGeneral(QVBoxLayout* page);
    void buildPrivacy(QVBoxLayout* page);
    void buildHotkey(QVBoxLayout* page);
    void buildTranscription(QVBoxLayout* page);
    void buildPermissions(QVBoxLayout* page);
    void buildAbout(QVBoxLayout* page);
    void refresh();

    SettingsViewModel m_model;
    QWidget* m_accountSlot = nullptr;
    QVLabel* m_problem = nullptr;
    QVLabel* m_localEngineNotice = nullptr;
    std::map<SettingsViewModel::Switch, QVToggle*> m_toggles;
    std::vector<std::pair<TranscriptionEnginePreference, EngineOptionCard*>> m_cards;
    QComboBox* m_language = nullptr;
    QVLabel* m_taken = nullptr;
    QVLabel* m_cloudAccess = nullptr;
    std::map<SettingsViewModel::Permission, PermissionWidgets> m_permissions;
    QVLabel* m_updateStatus = nullptr;
};

} // namespace quorvel
