#pragma once

#include <QWidget>

namespace quorvel {

/// A full-width divider: a 0.5-point line of qvBorder.
class HairlineDivider : public QWidget {
    Q_OBJECT
public:
    explicit HairlineDivider(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace quorvel
