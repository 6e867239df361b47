#pragma once

#include "base/Clock.h"
#include "ui/dashboard/SnippetsViewModel.h"

#include <QHash>
#include <QPointer>
#include <QUuid>
#include <QWidget>

class QLineEdit;
class QScrollArea;
class QStackedWidget;
class QVBoxLayout;

namespace quorvel {

class AddSnippetSheet;
class EditSnippetSheet;
class SnippetRepository;
class SnippetRow;

/// The Snippets page: a header with "Add new", the search field, and either the list of snippets
/// (newest first, filtered as the user types) or, when the store holds none, the empty state. The
/// add and edit sheets are window-modal dialogs of the page's window.
///
/// Rows are made as they come near the visible part of the list, a batch at a time, and kept by
/// snippet id across rebuilds: a rebuild updates the rows that stay, adds the new ones and hands
/// the rows that left to `deleteLater`.
class SnippetsView : public QWidget {
    Q_OBJECT
public:
    explicit SnippetsView(SnippetRepository& snippets, const Clock& clock = Clock::system(),
                          QWidget* parent = nullptr);

    /// Rows made per batch as the list scrolls.
    static constexpr int rowBatch = 50;

private:
    struct ListedRow {
        SnippetRow* row;
        QWidget* divider;
    };

    QWidget* buildHeader();
    QWidget* buildSearchField();
    QWidget* buildEmptyState();
    QWidget* buildList();
    void rebuild();
    void showMoreWhenNearEnd();
    SnippetRow* makeRow(const Snippet& snippet);
    /// Opens the add sheet, unless one is showing.
    void showAddSheet();
    /// Opens the edit sheet for `snippet`, unless one is showing.
    void showEditSheet(const Snippet& snippet);

    SnippetRepository& m_snippets;
    SnippetsViewModel m_model;
    QLineEdit* m_search = nullptr;
    QStackedWidget* m_content = nullptr;
    QWidget* m_emptyState = nullptr;
    QScrollArea* m_scroll = nullptr;
    QVBoxLayout* m_rowsLayout = nullptr;
    QHash<QUuid, ListedRow> m_rows;
    int m_rowLimit = rowBatch;
    QPointer<AddSnippetSheet> m_addSheet;
    QPointer<EditSnippetSheet> m_editSheet;
};

} // namespace quorvel
