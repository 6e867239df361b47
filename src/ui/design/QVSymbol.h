#pragma once

#include <QColor>
#include <QWidget>

namespace quorvel {

/// One symbol (SymbolTable names) drawn tinted in a square of `pixelSize`, centred in the widget.
/// The widget is at least that square; a frame wider than the glyph (a menu row's 18-point column)
/// is a minimum width.
class QVSymbol : public QWidget {
    Q_OBJECT
public:
    QVSymbol(const QString& symbol, int pixelSize, const QColor& color, QWidget* parent = nullptr);

    void setSymbol(const QString& symbol);
    void setColor(const QColor& color);
    QString symbol() const { return m_symbol; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_symbol;
    int m_pixelSize;
    QColor m_color;
};

} // namespace quorvel
