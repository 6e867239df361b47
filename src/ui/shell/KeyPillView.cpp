/*
 * Draws a shortcut as key caps taken from KeyPillModel. setConfig recomputes the texts and the
 * accessible name, then asks for a new size and a repaint. sizeHint and paintEvent use the same
 * per-cap arithmetic, so the caps fill exactly the hinted width.
 */
#include "ui/shell/KeyPillView.h"

#include "ui/design/Color.h"
#include "ui/design/Font.h"
#include "ui/design/Painting.h"
#include "ui/shell/KeyPillModel.h"

#include <QPainter>

namespace quorvel {

namespace {
const QFont& pillFont() {
    // One font is built on first use and shared by measuring and painting.
    static const QFont font = Font::system(12, FontWeight::medium);
    return font;
}
} // namespace

KeyPillView::KeyPillView(const HotkeyConfiguration& config, QWidget* parent)
    : QWidget(parent) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setConfig(config);
}

void KeyPillView::setConfig(const HotkeyConfiguration& config) {
    m_config = config;
    m_texts = KeyPillModel::texts(config);
    setAccessibleName(m_texts.join(QStringLiteral(" + ")));
    // The width depends on the texts, so the layout must be asked for a new size.
    updateGeometry();
    update();
}

QSize KeyPillView::sizeHint() const {
    const QFontMetrics metrics(pillFont());
    int width = 0;
    // For example, caps "Ctrl" and "A" with advances of 20 and 8 need (20 + 16) + (8 + 16) + 4 =
    // 64 points.
    for (const QString& text : m_texts)
        width += metrics.horizontalAdvance(text) + 2 * horizontalPadding;
    if (m_texts.size() > 1)
        width += spacing * static_cast<int>(m_texts.size() - 1);
    return {width, metrics.height() + 2 * verticalPadding};
}

void KeyPillView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setFont(pillFont());
    const QFontMetrics metrics(pillFont());
    const int height = metrics.height() + 2 * verticalPadding;
    // When the widget is taller than a cap, the caps are centred vertically.
    const int top = (this->height() - height) / 2;
    int x = 0;
    for (const QString& text : m_texts) {
        const int width = metrics.horizontalAdvance(text) + 2 * horizontalPadding;
        const QRectF box(x, top, width, height);
        Painting::roundedBox(painter, box, cornerRadius, Color::qvSurfaceRaised());
        painter.setPen(Color::qvTextSecondary());
        painter.drawText(box, Qt::AlignCenter, text);
        x += width + spacing;
    }
}

} // namespace quorvel
