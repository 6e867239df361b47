#pragma once

#include "ui/design/DesignTokens.h"

#include <QPushButton>

namespace quorvel {

/// The design's buttons, small control size:
/// - `primary`: filled with qvAccent, label in qvBackground (the prominent button);
/// - `bordered`: raised fill and hairline border, label and symbol in the tint (qvTextSecondary
///   unless `setTint` says otherwise);
/// - `plain`: no chrome, only the label or symbol.
/// A symbol (SymbolTable name) sits before the title; disabled buttons draw it in qvTextTertiary.
///
///     auto* copy = new QVButton(QVButton::Kind::bordered, QStringLiteral("Copy"),
///     QStringLiteral("doc.on.doc"));
class QVButton : public QPushButton {
    Q_OBJECT
public:
    enum class Kind { primary, bordered, plain };

    QVButton(Kind kind, const QString& text, const QString& symbol = QString(), QWidget* parent = nullptr);

    Kind kind() const { return m_kind; }
    void setSymbol(const QString& symbol);
    /// The label and symbol colour (bordered and plain buttons).
    void setTint(ColorToken tint);

    static constexpr int symbolSize = 13;

protected:
    /// Return presses the focused button, as Space does.
    void keyPressEvent(QKeyEvent* event) override;

private:
    void refreshIcon();

    Kind m_kind;
    QString m_symbol;
    ColorToken m_tint;
};

} // namespace quorvel
