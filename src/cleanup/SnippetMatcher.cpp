#include "cleanup/SnippetMatcher.h"

#include "cleanup/SnippetTrigger.h"
#include "models/SnippetRepository.h"

namespace quorvel {

SnippetMatcher::SnippetMatcher(SnippetRepository& snippets)
    : m_snippets(snippets) {}

std::optional<SnippetMatcher::Match> SnippetMatcher::match(const QString& text) {
    const QString spoken = SnippetTrigger::normalizedDictation(text);
    if (spoken.isEmpty())
        return std::nullopt;
    // No preference for exact or longer triggers: the first match in store order wins.
    for (Snippet& snippet : m_snippets.fetchAll()) {
        if (!SnippetTrigger::matches(spoken, SnippetTrigger::normalizedTrigger(snippet.trigger)))
            continue;
        // The insertion goes ahead even if counting fails; the repository logs the failure.
        if (m_snippets.incrementUsageCount(snippet.id))
            snippet.usageCount += 1;
        return Match{snippet.content, snippet};
    }
    return std::nullopt;
}

} // namespace quorvel
