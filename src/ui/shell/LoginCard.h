#pragma once

#include <QWidget>

namespace quorvel {

/// The box around the login form: qvSurface in a rounded rectangle (radius 12) with a hairline
/// of qvBorder, 40 points of padding, and 400 points wide unless the window is narrower.
class LoginCard : public QWidget {
    Q_OBJECT
public:
    explicit LoginCard(QWidget* parent = nullptr);

    QSize sizeHint() const override;

    static constexpr int width = 400;
    static constexpr int padding = 40;
    static constexpr double cornerRadius = 12;

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace quorvel
