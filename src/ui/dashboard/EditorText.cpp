/*
 * Reads an editor's raw document text and maps Unicode paragraph and line separators to "\n",
 * keeping every other character as it is.
 */
#include "ui/dashboard/EditorText.h"

#include <QPlainTextEdit>
#include <QTextDocument>

namespace quorvel {

QString EditorText::of(const QPlainTextEdit& editor) {
    QString text = editor.document()->toRawText();
    for (QChar& c : text) {
        if (c == QChar::ParagraphSeparator || c == QChar::LineSeparator)
            c = QLatin1Char('\n');
    }
    return text;
}

} // namespace quorvel
