#pragma once

#include "ui/dashboard/SnippetSheet.h"

namespace quorvel {

/// The sheet that creates a snippet. It opens with empty inputs; "Add" is enabled while the
/// trigger and the content each have a character (blanks count), announces the three texts exactly
/// as typed with `added` and closes. "Cancel" or Escape close it and drop what was typed.
class AddSnippetSheet : public SnippetSheet {
    Q_OBJECT
public:
    explicit AddSnippetSheet(QWidget* parent = nullptr);

Q_SIGNALS:
    void added(const QString& trigger, const QString& content, const QString& category);

private:
    void updateAddButton();
    void add();
};

} // namespace quorvel
