#pragma once

#include <QWidget>

namespace quorvel {

/// A 0.5-point line of qvBorder as wide as offered, inset 12 points at both ends.
class QVSeparator : public QWidget {
    Q_OBJECT
public:
    explicit QVSeparator(QWidget* parent = nullptr);

    static constexpr int inset = 12;

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace quorvel
