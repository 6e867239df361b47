#pragma once

#include <QColor>
#include <QWidget>

namespace quorvel {

/// A horizontal line half a point high across the width offered, after `leadingInset` points.
class Hairline : public QWidget {
    Q_OBJECT
public:
    explicit Hairline(const QColor& color, int leadingInset = 0, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor m_color;
    int m_leadingInset;
};

} // namespace quorvel
