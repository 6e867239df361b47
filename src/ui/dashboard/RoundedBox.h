#pragma once

#include <QColor>
#include <QWidget>

namespace quorvel {

/// A container painted as a rounded rectangle: a fill and a stroke inside its border, either of
/// which may be left out. The boxes of the pages (search field, editor boxes, note and cards) are
/// these; their padding is the contents margins of the layout put in them.
///
///     auto* box = new RoundedBox(6, Color::qvSurface(), Color::qvBorder());
///     auto* row = new QHBoxLayout(box);
///     row->setContentsMargins(8, 8, 8, 8);
class RoundedBox : public QWidget {
    Q_OBJECT
public:
    RoundedBox(double radius, const QColor& fill, const QColor& stroke = QColor(), QWidget* parent = nullptr);

    void setFill(const QColor& fill);
    QColor fill() const { return m_fill; }
    void setStroke(const QColor& stroke, double width);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double m_radius;
    QColor m_fill;
    QColor m_stroke;
    double m_strokeWidth;
};

} // namespace quorvel
