/*
 * Holds the login form at no more than 400 points wide. The width is capped both by the maximum
 * width and by sizeHint, and the height comes from the layout, asked at the narrower of the
 * offered width and 400.
 */
#include "ui/shell/LoginCard.h"

#include "ui/design/Color.h"
#include "ui/design/Painting.h"

#include <QPainter>

#include <algorithm>

namespace quorvel {

LoginCard::LoginCard(QWidget* parent)
    : QWidget(parent) {
    setMaximumWidth(width);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // With height-for-width set, a layout asks heightForWidth, so wrapped labels get the height
    // they need at the card's real width.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

QSize LoginCard::sizeHint() const {
    QSize size = QWidget::sizeHint();
    size.setWidth(width);
    if (hasHeightForWidth())
        size.setHeight(heightForWidth(width));
    return size;
}

int LoginCard::heightForWidth(int available) const {
    return QWidget::heightForWidth(std::min(available, width));
}

void LoginCard::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    Painting::roundedBox(painter, rect(), cornerRadius, Color::qvSurface(), Color::qvBorder());
}

} // namespace quorvel
