#pragma once

#include "system/HotkeyConfiguration.h"

#include <QStringList>
#include <QWidget>

namespace quorvel {

/// One shortcut drawn as a row of key caps (KeyPillModel: "Ctrl", "Alt", "Shift", "Super", then
/// the key), each cap its text in a 12-pixel medium font on a raised rounded box, 4 apart. Used by
/// the shortcut editor and the onboarding.
class KeyPillView : public QWidget {
    Q_OBJECT
public:
    explicit KeyPillView(const HotkeyConfiguration& config, QWidget* parent = nullptr);

    const HotkeyConfiguration& config() const { return m_config; }
    void setConfig(const HotkeyConfiguration& config);
    /// The caps' texts, in order.
    QStringList texts() const { return m_texts; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

    static constexpr int spacing = 4;
    static constexpr int horizontalPadding = 8;
    static constexpr int verticalPadding = 4;
    static constexpr double cornerRadius = 4;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    HotkeyConfiguration m_config;
    QStringList m_texts;
};

} // namespace quorvel
