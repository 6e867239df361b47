/*
 * Keeps the page's list state between the repository and the view: a cached copy of every snippet,
 * newest first, and the search text. The repository's changed signal only marks the cache stale;
 * the next read fetches it again. Any number of changes before the event loop turns again become
 * one queued listChanged, while a new search text emits listChanged directly. The static helpers
 * hold the filter and text rules the row and sheets share.
 */
#include "ui/dashboard/SnippetsViewModel.h"

#include "models/SnippetRepository.h"

#include <algorithm>

namespace quorvel {

SnippetsViewModel::SnippetsViewModel(SnippetRepository& snippets, const Clock& clock, QObject* parent)
    : QObject(parent)
    , m_snippets(snippets)
    , m_clock(clock) {
    connect(&m_snippets, &SnippetRepository::changed, this, &SnippetsViewModel::storeChanged);
}

// Reversed once per refill: stored A, B, C, oldest first, come back C, B, A, and later reads
// return the cached list untouched.
const QList<Snippet>& SnippetsViewModel::snippets() const {
    if (m_stale) {
        // The store lists oldest first, ties in the order saved.
        m_all = m_snippets.fetchAll();
        std::reverse(m_all.begin(), m_all.end());
        m_stale = false;
    }
    return m_all;
}

void SnippetsViewModel::setSearchText(const QString& text) {
    if (text == m_searchText)
        return;
    m_searchText = text;
    Q_EMIT listChanged();
}

QList<Snippet> SnippetsViewModel::filteredSnippets() const {
    return filter(snippets(), m_searchText);
}

void SnippetsViewModel::addSnippet(const QString& trigger, const QString& content, const QString& category) {
    m_snippets.insert(Snippet::create(trigger, content, category, m_clock));
}

void SnippetsViewModel::deleteSnippet(const QUuid& id) {
    m_snippets.remove(id);
}

void SnippetsViewModel::storeChanged() {
    m_stale = true;
    // Changes that arrive before announce runs only mark the cache stale again; the one pending
    // announce reports them all, and the rebuild it starts reads the fresh list once.
    if (m_announcePending)
        return;
    m_announcePending = true;
    QMetaObject::invokeMethod(this, &SnippetsViewModel::announce, Qt::QueuedConnection);
}

void SnippetsViewModel::announce() {
    m_announcePending = false;
    Q_EMIT listChanged();
}

QList<Snippet> SnippetsViewModel::filter(const QList<Snippet>& snippets, const QString& search,
                                         const QLocale& locale) {
    if (search.isEmpty())
        return snippets;
    // Both sides lower-cased by the locale's rules, then a literal containment test.
    const QString needle = locale.toLower(search);
    QList<Snippet> kept;
    for (const Snippet& snippet : snippets) {
        if (locale.toLower(snippet.trigger).contains(needle) ||
            locale.toLower(snippet.content).contains(needle))
            kept.append(snippet);
    }
    return kept;
}

bool SnippetsViewModel::canAdd(const QString& trigger, const QString& content) {
    return !trigger.isEmpty() && !content.isEmpty();
}

QString SnippetsViewModel::quotedTrigger(const QString& trigger) {
    return QLatin1Char('"') + trigger + QLatin1Char('"');
}

QString SnippetsViewModel::usageText(qint64 usageCount) {
    if (usageCount < 1)
        return {};
    return QString::number(usageCount) + QLatin1Char('x');
}

} // namespace quorvel
