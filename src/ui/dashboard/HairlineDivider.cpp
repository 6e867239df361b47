/*
 * A one-pixel-high widget that paints a qvBorder hairline rule across its whole rect.
 */
#include "ui/dashboard/HairlineDivider.h"

#include "ui/design/Color.h"
#include "ui/design/Painting.h"

#include <QPainter>

namespace quorvel {

HairlineDivider::HairlineDivider(QWidget* parent)
    : QWidget(parent) {
    // With a fixed height and an expanding width, layouts stretch it across a row without giving
    // it vertical space.
    setFixedHeight(1);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void HairlineDivider::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    Painting::hairlineRule(painter, rect(), Color::qvBorder());
}

} // namespace quorvel
