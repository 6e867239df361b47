/*
 * Wraps one content widget in a vertical layout padded 12 on each edge and paints the rounded
 * surface box with its border behind it. setContent swaps that single child and deletes the
 * previous one, so the card owns whatever it holds.
 */
#include "ui/design/QVCard.h"

#include "ui/design/Color.h"
#include "ui/design/Painting.h"

#include <QPainter>
#include <QVBoxLayout>

namespace quorvel {

QVCard::QVCard(QWidget* content, QWidget* parent)
    : QFrame(parent)
    , m_layout(new QVBoxLayout(this)) {
    m_layout->setContentsMargins(padding, padding, padding, padding);
    m_layout->setSpacing(0);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    if (content)
        setContent(content);
}

// The old widget is deleted here, so a caller must not keep or reuse it after replacing it.
void QVCard::setContent(QWidget* content) {
    if (m_content) {
        m_layout->removeWidget(m_content);
        delete m_content;
    }
    m_content = content;
    if (m_content)
        m_layout->addWidget(m_content);
}

void QVCard::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    Painting::roundedBox(painter, rect(), cornerRadius, Color::qvSurface(), Color::qvBorder());
}

} // namespace quorvel
