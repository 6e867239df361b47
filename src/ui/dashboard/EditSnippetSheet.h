#pragma once

#include "ui/dashboard/EditSnippetModel.h"
#include "ui/dashboard/SnippetSheet.h"

namespace quorvel {

/// The sheet that edits a snippet in place: every keystroke in its inputs is written to the store
/// (EditSnippetModel). "Done" and "Cancel" only close it; neither undoes nor checks anything.
class EditSnippetSheet : public SnippetSheet {
    Q_OBJECT
public:
    EditSnippetSheet(SnippetRepository& snippets, const Snippet& snippet, QWidget* parent = nullptr);

    const Snippet& snippet() const { return m_model.snippet(); }

private:
    EditSnippetModel m_model;
};

} // namespace quorvel
