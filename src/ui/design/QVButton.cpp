/*
 * A push button whose kind chooses its style-sheet role, font weight and default tint, and which
 * shows a symbol icon drawn in the tint colour. Changing the symbol or the tint rebuilds the icon
 * through refreshIcon. setTint also puts a rule on the widget itself, so that the enabled label
 * follows the tint.
 */
#include "ui/design/QVButton.h"

#include "ui/design/ButtonKeys.h"
#include "ui/design/Color.h"
#include "ui/design/DesignSystem.h"
#include "ui/design/Font.h"
#include "ui/design/SymbolIcons.h"

namespace quorvel {

QVButton::QVButton(Kind kind, const QString& text, const QString& symbol, QWidget* parent)
    : QPushButton(text, parent)
    , m_kind(kind)
    , m_symbol(symbol)
    , m_tint(kind == Kind::primary ? ColorToken::qvBackground : ColorToken::qvTextSecondary) {
    setFont(Font::system(12, kind == Kind::primary ? FontWeight::semibold : FontWeight::regular));
    setCursor(Qt::PointingHandCursor);
    setIconSize(QSize(symbolSize, symbolSize));
    switch (kind) {
    case Kind::primary:
        DesignSystem::setRole(this, QVRole::primaryButton);
        break;
    case Kind::bordered:
        DesignSystem::setRole(this, QVRole::borderedButton);
        break;
    case Kind::plain:
        DesignSystem::setRole(this, QVRole::plainButton);
        break;
    }
    // The constructor sets no per-widget sheet, so the label colour comes from the role's rule
    // until setTint is called.
    refreshIcon();
}

void QVButton::setSymbol(const QString& symbol) {
    m_symbol = symbol;
    refreshIcon();
}

void QVButton::setTint(ColorToken tint) {
    m_tint = tint;
    // The rule covers only the enabled state. A disabled button keeps whatever colour applies to
    // it otherwise.
    setStyleSheet(QStringLiteral("QPushButton:enabled { color: %1; }").arg(Color::css(Color::of(tint))));
    refreshIcon();
}

void QVButton::keyPressEvent(QKeyEvent* event) {
    // When pressOnReturn reports that it handled the key, QPushButton's own handling is skipped.
    if (ButtonKeys::pressOnReturn(*this, event))
        return;
    QPushButton::keyPressEvent(event);
}

void QVButton::refreshIcon() {
    // An empty symbol clears any icon that was set before.
    if (m_symbol.isEmpty()) {
        setIcon(QIcon());
        return;
    }
    setIcon(SymbolIcons::icon(m_symbol, Color::of(m_tint)));
}

} // namespace quorvel
