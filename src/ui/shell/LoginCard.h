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
    /// The height at the width the card really gets: a layout asks with all the width it has,
    /// also when the card is narrower, and wrapped text then seems to need fewer lines.
    int heightForWidth(int available) const override;

    static constexpr int width = 400;
    static constexpr int padding = 40;
    static constexpr double cornerRadius = 12;

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace quorvel
