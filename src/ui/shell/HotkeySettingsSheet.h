#pragma once

#include <QDialog>

#include <memory>
#include <vector>

namespace quorvel {

class HotkeyActionRow;
class HotkeySettingsModel;

/// The shortcut editor: a 520 x 580 modal dialog with a header ("Change Hotkeys" and a close
/// button), one row per action, and "Reset to Default", "Cancel" and "Save". It owns its model;
/// the close button, Cancel and the window's own close discard the working copy, Save writes it
/// (HotkeySettingsModel::save) and closes.
///
///     auto* sheet = new HotkeySettingsSheet(settings.openShortcutEditor(), page);
///     sheet->setAttribute(Qt::WA_DeleteOnClose);
///     sheet->open();
class HotkeySettingsSheet : public QDialog {
    Q_OBJECT
public:
    explicit HotkeySettingsSheet(std::unique_ptr<HotkeySettingsModel> model, QWidget* parent = nullptr);
    ~HotkeySettingsSheet() override;

    HotkeySettingsModel& model() const { return *m_model; }
    HotkeyActionRow* row(int index) const { return m_rows.at(static_cast<std::size_t>(index)); }

    static constexpr QSize fixedSize{520, 580};

private:
    void refresh();

    std::unique_ptr<HotkeySettingsModel> m_model;
    std::vector<HotkeyActionRow*> m_rows;
};

} // namespace quorvel
