/*
 * Builds a plain-text label from either a font token or a concrete font, plus a colour token. The
 * token constructor resolves the font through Font::of and delegates to the QFont constructor.
 */
#include "ui/design/QVLabel.h"

#include "ui/design/DesignSystem.h"
#include "ui/design/Font.h"

namespace quorvel {

QVLabel::QVLabel(const QString& text, FontToken font, ColorToken color, QWidget* parent)
    : QVLabel(text, Font::of(font), color, parent) {}

QVLabel::QVLabel(const QString& text, const QFont& font, ColorToken color, QWidget* parent)
    : QLabel(parent) {
    setTextFormat(Qt::PlainText);
    setText(text);
    setFont(font);
    setColorToken(color);
}

void QVLabel::setColorToken(ColorToken color) {
    DesignSystem::setTextColor(this, color);
}

} // namespace quorvel
