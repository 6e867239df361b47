#include "ui/design/QVSeparator.h"

#include "ui/design/Color.h"
#include "ui/design/Painting.h"

#include <QPainter>

namespace quorvel {

QVSeparator::QVSeparator(int inset, QWidget* parent)
    : QWidget(parent)
    , m_inset(inset) {
    // One whole pixel of layout space; the painted line is half of it.
    setFixedHeight(1);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void QVSeparator::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    Painting::hairlineRule(painter, QRectF(m_inset, 0, std::max(0, width() - 2 * m_inset), 1),
                           Color::qvBorder());
}

} // namespace quorvel
