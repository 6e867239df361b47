/*
 * Writes each edited text field of one snippet straight to the repository. The three setters share
 * one member-pointer helper, which updates the local copy and then the store.
 */
#include "ui/dashboard/EditSnippetModel.h"

#include "models/SnippetRepository.h"

namespace quorvel {

EditSnippetModel::EditSnippetModel(SnippetRepository& snippets, Snippet snippet)
    : m_snippets(snippets)
    , m_snippet(std::move(snippet)) {}

void EditSnippetModel::setTrigger(const QString& trigger) {
    write(&Snippet::trigger, trigger);
}

void EditSnippetModel::setContent(const QString& content) {
    write(&Snippet::content, content);
}

void EditSnippetModel::setCategory(const QString& category) {
    write(&Snippet::category, category);
}

void EditSnippetModel::write(QString Snippet::*field, const QString& value) {
    // An equal value writes nothing, so setting a field to the text it already holds causes no
    // store update.
    if (m_snippet.*field == value)
        return;
    m_snippet.*field = value;
    m_snippets.update(m_snippet);
}

} // namespace quorvel
