#pragma once

#include <QWidget>

class QLabel;

namespace quorvel {

class ChatInputEditor;

/// The support chat's input box: the editor on a raised rounded box with a hairline border, and
/// the grey placeholder over the editor while its text is exactly empty (a text of spaces hides
/// it). Clicks on the placeholder reach the editor.
class ChatInputBox : public QWidget {
    Q_OBJECT
public:
    explicit ChatInputBox(const QString& placeholder, QWidget* parent = nullptr);

    ChatInputEditor* editor() const { return m_editor; }

    static constexpr double cornerRadius = 8;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void refreshPlaceholder();

    ChatInputEditor* m_editor;
    QLabel* m_placeholder;
};

} // namespace quorvel
