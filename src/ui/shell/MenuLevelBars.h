#pragma once

#include <QElapsedTimer>
#include <QTimer>
#include <QWidget>

#include <array>

namespace quorvel {

/// The three red bars of the tray panel's header. A change of the microphone level sets each bar
/// moving between its height and the new one (MenuBarViewModel::animatedBarHeight); later changes
/// while they move only retarget them. The frames run only while the bars are on screen and the
/// level has moved. A level set while the bars are hidden shows at once.
class MenuLevelBars : public QWidget {
    Q_OBJECT
public:
    explicit MenuLevelBars(QWidget* parent = nullptr);
    void setLevel(float level);
    float level() const { return m_level; }
    /// Bar `index`'s height now.
    double barHeight(int index) const;
    /// The bars are moving (frames are being drawn).
    bool isAnimating() const { return m_frames.isActive(); }
    QSize sizeHint() const override { return {13, 16}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void startFrames();

    float m_level = 0;
    std::array<double, 3> m_from{};
    std::array<double, 3> m_to{};
    QElapsedTimer m_since;
    QTimer m_frames;
};

} // namespace quorvel
