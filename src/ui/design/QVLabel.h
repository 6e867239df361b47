#pragma once

#include "ui/design/DesignTokens.h"

#include <QLabel>

namespace quorvel {

/// A plain-text label in a token font and colour. Text from users or servers is never read as
/// rich text here.
///
///     auto* title = new QVLabel(QStringLiteral("Scratchpad"), FontToken::qvPageTitle,
///                               ColorToken::qvTextPrimary, this);
class QVLabel : public QLabel {
    Q_OBJECT
public:
    QVLabel(const QString& text, FontToken font, ColorToken color, QWidget* parent = nullptr);
    /// For the few texts in a platform font (`Font::system...`) rather than a token font.
    QVLabel(const QString& text, const QFont& font, ColorToken color, QWidget* parent = nullptr);

    void setColorToken(ColorToken color);
};

} // namespace quorvel
