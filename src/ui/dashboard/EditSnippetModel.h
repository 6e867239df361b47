#pragma once

#include "models/Snippet.h"

#include <QString>

namespace quorvel {

class SnippetRepository;

/// The edit sheet's binding to one snippet: every change of the trigger, content or category is
/// written to the store at once, exactly as typed, so the list behind the sheet follows. Closing
/// the sheet, by "Done" or "Cancel", undoes nothing and checks nothing.
///
/// The model keeps its own copy of the texts and never reloads them from the store, so the store's
/// echo of a keystroke never resets a field under the cursor. The use count is never written here
/// (the store's update leaves it alone), so a snippet used while the sheet is open keeps its count.
/// Main thread only.
class EditSnippetModel {
public:
    EditSnippetModel(SnippetRepository& snippets, Snippet snippet);

    const Snippet& snippet() const { return m_snippet; }

    void setTrigger(const QString& trigger);
    void setContent(const QString& content);
    void setCategory(const QString& category);

private:
    void write(QString Snippet::*field, const QString& value);

    SnippetRepository& m_snippets;
    Snippet m_snippet;
};

} // namespace quorvel
