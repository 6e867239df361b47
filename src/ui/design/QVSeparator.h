#pragma once

#include <QWidget>

namespace quorvel {

/// A 0.5-point line of qvBorder as wide as offered, inset 12 points at both ends (or `inset`:
/// 0 gives the full-width divider between history rows).
class QVSeparator : public QWidget {
    Q_OBJECT
public:
    static constexpr int defaultInset = 12;

    explicit QVSeparator(QWidget* parent = nullptr)
        : QVSeparator(defaultInset, parent) {}
    explicit QVSeparator(int inset, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int m_inset;
};

} // namespace quorvel
