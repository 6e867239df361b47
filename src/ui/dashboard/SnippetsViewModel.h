#pragma once

#include "base/Clock.h"
#include "models/Snippet.h"

#include <QList>
#include <QLocale>
#include <QObject>
#include <QString>

namespace quorvel {

class SnippetRepository;

/// The rules of the snippets page: every snippet newest first, the search filter, and creating
/// and removing snippets.
///
///     SnippetsViewModel model(container.snippets());
///     model.setSearchText(QStringLiteral("addr"));
///     for (const Snippet& snippet : model.filteredSnippets()) ...
///
/// The model follows the repository's `changed()`: the list is read again when next asked for,
/// and `listChanged()` is announced on the next turn of the event loop, once for any number of
/// changes. So a row's own "Remove" click never has its row rebuilt underneath it. A change of the
/// search text announces `listChanged()` at once. Main thread only.
class SnippetsViewModel : public QObject {
    Q_OBJECT
public:
    explicit SnippetsViewModel(SnippetRepository& snippets, const Clock& clock = Clock::system(),
                               QObject* parent = nullptr);

    /// Every snippet in the store, newest first (by creation time; the later saved first on a tie).
    const QList<Snippet>& snippets() const;
    /// Whether the store holds any snippet; without one the page shows its empty state.
    bool hasSnippets() const { return !snippets().isEmpty(); }

    QString searchText() const { return m_searchText; }
    void setSearchText(const QString& text);

    /// `snippets()` kept by `filter` with the search text.
    QList<Snippet> filteredSnippets() const;

    /// Creates a snippet with the texts exactly as given, now, used 0 times, and saves it (a failed
    /// save is logged by the store).
    void addSnippet(const QString& trigger, const QString& content, const QString& category);
    /// Removes the snippet with `id` from the store.
    void deleteSnippet(const QUuid& id);

    /// `snippets` in their order, kept when `search` is empty or when the trigger, failing that the
    /// content, contains `search` ignoring letter case in `locale`. Diacritics count, nothing is
    /// trimmed, the text is matched literally and the category is never searched.
    static QList<Snippet> filter(const QList<Snippet>& snippets, const QString& search,
                                 const QLocale& locale = QLocale());
    /// Whether the add sheet may save: trigger and content each have at least one character (blanks
    /// count).
    static bool canAdd(const QString& trigger, const QString& content);
    /// The trigger between straight double quotes, as the row shows it.
    static QString quotedTrigger(const QString& trigger);
    /// The row's use count: "3x" for 3; empty for a snippet never used.
    static QString usageText(qint64 usageCount);

Q_SIGNALS:
    void listChanged();

private:
    void storeChanged();
    void announce();

    SnippetRepository& m_snippets;
    const Clock& m_clock;
    QString m_searchText;
    mutable QList<Snippet> m_all;
    mutable bool m_stale = true;
    bool m_announcePending = false;
};

} // namespace quorvel
