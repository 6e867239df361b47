#pragma once

#include <QDialog>

class QHBoxLayout;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace quorvel {

/// The layout the add and edit sheets share: a title, the trigger, content and category inputs,
/// and a row with "Cancel" at the leading end and the sheet's own button at the trailing end.
/// 450 points wide, height from the content, over the page background. A window-modal dialog of
/// the window of `parent`; Escape and "Cancel" close it (`reject`).
class SnippetSheet : public QDialog {
    Q_OBJECT
public:
    struct Texts {
        QString title;
        QString triggerPlaceholder;
        QString triggerHint; ///< empty: no hint line
        QString categoryPlaceholder;
        QString confirm; ///< the trailing button
    };

    static constexpr int sheetWidth = 450;

protected:
    SnippetSheet(const Texts& texts, QWidget* parent);

    /// The editor's text exactly as typed.
    QString contentText() const;

    QLineEdit* m_trigger;
    QPlainTextEdit* m_content;
    QLineEdit* m_category;
    QPushButton* m_cancel;
    QPushButton* m_confirm;
};

} // namespace quorvel
