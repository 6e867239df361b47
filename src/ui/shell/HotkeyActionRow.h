#pragma once

#include "system/HotkeyAction.h"

#include <QFrame>

class QLabel;
class QVBoxLayout;
class QWidget;

namespace quorvel {

class HotkeySettingsModel;
class KeyRecorderView;
class QVButton;
class QVLabel;
class QVSymbol;

/// One action's row of the shortcut editor: its title and description and either its shortcuts
/// (a key-cap row per shortcut with a context menu, marked when another program holds it, the
/// edit button and "Add another shortcut") or, while it captures, the recorder box with its hint
/// and the conflict warning. Binds to the editor's model; holds no state of its own.
class HotkeyActionRow : public QFrame {
    Q_OBJECT
public:
    HotkeyActionRow(HotkeySettingsModel& model, HotkeyAction action, QWidget* parent = nullptr);

    HotkeyAction action() const { return m_action; }
    KeyRecorderView* recorder() const { return m_recorder; }

    /// Shows the model's state for this action.
    void refresh();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QWidget* buildPills();
    void showPillMenu(int index, const QPoint& globalPos);

    HotkeySettingsModel& m_model;
    HotkeyAction m_action;
    QWidget* m_showing;
    QVBoxLayout* m_pillColumn;
    QWidget* m_pills = nullptr;
    QWidget* m_capturing;
    KeyRecorderView* m_recorder;
    QVButton* m_addButton;
    QWidget* m_warning;
    QVLabel* m_warningText;
};

} // namespace quorvel
