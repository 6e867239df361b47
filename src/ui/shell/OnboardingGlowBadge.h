#pragma once

#include <QColor>
#include <QString>
#include <QWidget>

namespace quorvel {

/// An image in front of a soft glowing circle: the logo mark of the welcome and closing pages,
/// and the lock of the privacy page. Static: nothing here animates. Main thread.
class OnboardingGlowBadge : public QWidget {
    Q_OBJECT

public:
    /// The application's mark (80 × 80) in front of a blurred blue ring (100 × 100, line 18).
    static OnboardingGlowBadge* logoMark(QWidget* parent = nullptr);
    /// "lock.shield.fill" (64, purple) in front of a blurred purple disc (100 × 100).
    static OnboardingGlowBadge* privacyLock(QWidget* parent = nullptr);

    QSize sizeHint() const override { return QSize(m_side, m_side); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    struct Glow {
        double diameter;
        double lineWidth; ///< 0 fills the circle
        QColor color;
        double blurRadius;
    };
    OnboardingGlowBadge(int side, Glow glow, QString symbol, int foregroundSize, QColor foregroundColor,
                        QWidget* parent);

    int m_side;
    Glow m_glow;
    QString m_symbol; ///< empty: the application's mark
    int m_foregroundSize;
    QColor m_foregroundColor;
};

} // namespace quorvel
