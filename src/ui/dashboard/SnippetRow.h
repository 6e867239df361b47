#pragma once

#include "models/Snippet.h"

#include <QWidget>

class QLabel;
class QPushButton;

namespace quorvel {

class QVElidedLabel;

/// One snippet in the list: the trigger in quotes (never cut), up to two lines of the content, and
/// at the trailing end its category, its use count, "Edit" and "Remove".
///
/// The row only reports clicks (`editRequested`, `removeRequested`); the page acts on them and
/// rebuilds the list later, so a row is never deleted inside its own click.
class SnippetRow : public QWidget {
    Q_OBJECT
public:
    explicit SnippetRow(const Snippet& snippet, QWidget* parent = nullptr);

    const Snippet& snippet() const { return m_snippet; }
    /// Shows `snippet` (the same record, changed); only what changed is redrawn.
    void setSnippet(const Snippet& snippet);

    /// A category wider than this is cut with an ellipsis, so the buttons always stay in reach.
    static constexpr int maximumCategoryWidth = 180;

Q_SIGNALS:
    void editRequested();
    void removeRequested();

private:
    void showCategory();

    Snippet m_snippet;
    QVElidedLabel* m_trigger;
    QVElidedLabel* m_content;
    QLabel* m_category;
    QLabel* m_usage;
    QPushButton* m_edit;
    QPushButton* m_remove;
};

} // namespace quorvel
