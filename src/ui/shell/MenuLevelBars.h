#pragma once

#include <QWidget>

namespace quorvel {

/// The three red bars of the tray panel's header; their heights follow the microphone level
/// (MenuBarViewModel::barHeight).
class MenuLevelBars : public QWidget {
    Q_OBJECT
public:
    explicit MenuLevelBars(QWidget* parent = nullptr);
    void setLevel(float level);
    float level() const { return m_level; }
    QSize sizeHint() const override { return {13, 16}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    float m_level = 0;
};

} // namespace quorvel
