#pragma once

#include "system/HotkeyConfiguration.h"

#include <QStringList>
#include <QWidget>

namespace quorvel {

/// One shortcut drawn as a row of key caps ("Alt", "Space"), in Linux key names and the usual
/// modifier order. The wizard's own small pill until the shortcut editor's pill can stand in its
/// place. Main thread.
class OnboardingKeyPill : public QWidget {
    Q_OBJECT

public:
    explicit OnboardingKeyPill(const HotkeyConfiguration& configuration, QWidget* parent = nullptr);

    /// "Ctrl", "Alt", "Shift", "Super" for the modifiers present, then the key (none for a
    /// shortcut of modifiers alone).
    static QStringList capTexts(const HotkeyConfiguration& configuration);

    QStringList caps() const { return m_caps; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QSize capSize(const QString& text) const;

    QStringList m_caps;
};

} // namespace quorvel
