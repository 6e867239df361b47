#pragma once

#include <QString>

class QPlainTextEdit;

namespace quorvel {

/// The text of a multi-line editor exactly as typed. `QPlainTextEdit::toPlainText()` turns
/// non-breaking spaces into plain ones, which would change what the user wrote; this keeps them
/// and gives line and paragraph breaks as "\n".
struct EditorText {
    static QString of(const QPlainTextEdit& editor);
};

} // namespace quorvel
