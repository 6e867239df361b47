#pragma once

#include <QTextEdit>

namespace quorvel {

/// The support chat's multi-line input: plain text, as high as its text from 36 to 96 points and
/// scrolling inside beyond that. Return asks to send (and never breaks the line, also when
/// nothing can be sent); Shift+Return breaks the line.
class ChatInputEditor : public QTextEdit {
    Q_OBJECT
public:
    explicit ChatInputEditor(QWidget* parent = nullptr);

    static constexpr int minimumEditorHeight = 36;
    static constexpr int maximumEditorHeight = 96;

Q_SIGNALS:
    /// Return was pressed without Shift.
    void sendRequested();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void fitHeight();
};

} // namespace quorvel
