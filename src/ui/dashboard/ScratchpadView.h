#pragma once

#include "ui/dashboard/ScratchpadModel.h"

#include <QWidget>

class QLabel;
class QPlainTextEdit;

namespace quorvel {

class QVButton;
class UserDefaults;

/// The Scratchpad tab: a free-text editor kept in the settings ("scratchpadText"), a live word
/// count, and Copy and Clear (both disabled while the text is empty). Typing reaches the settings
/// at most every half second and at once when the page goes away or the program quits
/// (`flush`); a change of the setting from elsewhere shows on the page.
class ScratchpadView : public QWidget {
    Q_OBJECT
public:
    explicit ScratchpadView(UserDefaults& defaults, QWidget* parent = nullptr);
    ~ScratchpadView() override;

    /// Writes typing not yet saved to the settings.
    void flush();

private:
    void refresh();
    QString editorText() const;
    void storeText(const QString& text);

    UserDefaults& m_defaults;
    ScratchpadModel m_model;
    QPlainTextEdit* m_editor;
    QLabel* m_wordCount;
    QVButton* m_copy;
    QVButton* m_clear;
    bool m_writing = false;
};

} // namespace quorvel
