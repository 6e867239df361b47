#include "ui/shell/MenuLevelBars.h"

#include "ui/design/Color.h"
#include "ui/shell/MenuBarViewModel.h"

#include <QPainter>
#include <QPainterPath>

namespace quorvel {

MenuLevelBars::MenuLevelBars(QWidget* parent)
    : QWidget(parent) {
    setFixedSize(sizeHint());
}

void MenuLevelBars::setLevel(float level) {
    if (m_level == level)
        return;
    m_level = level;
    update();
}

void MenuLevelBars::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Color::of(ColorToken::qvDanger));
    for (int i = 0; i < 3; ++i) {
        const double h = std::min<double>(MenuBarViewModel::barHeight(i, m_level), height());
        painter.drawRoundedRect(QRectF(i * 5.0, (height() - h) / 2.0, 3.0, h), 1, 1);
    }
}

} // namespace quorvel
