#pragma once

#include "models/Snippet.h"

#include <QString>

#include <optional>

namespace quorvel {

class SnippetRepository;

/// Finds the snippet whose trigger the user spoke, so its stored text is inserted in place of the
/// dictation (no clean-up, no history record).
///
///     SnippetMatcher matcher(container->snippets());
///     if (auto found = matcher.match(transcript)) insert(found->content);
///
/// Made by the dictation controller for one dictation and then dropped. Main thread only (the
/// store's connection lives there).
class SnippetMatcher final {
public:
    struct Match {
        /// The snippet's text exactly as stored.
        QString content;
        /// The matched snippet, its `usageCount` already raised by one.
        Snippet snippet;
    };

    /// `snippets` must outlive the matcher.
    explicit SnippetMatcher(SnippetRepository& snippets);

    /// The first snippet, in store order, whose trigger matches `text` (see `SnippetTrigger`: the
    /// whole dictation, or its last words, without case and trailing punctuation); its use count
    /// is raised by one in the store. Nothing when none matches, the dictation is empty once
    /// normalised (then the store is not read), or the store can't be read. Never throws; a
    /// failed count update is ignored.
    std::optional<Match> match(const QString& text);

private:
    SnippetRepository& m_snippets;
};

} // namespace quorvel
