/*
 * Runs the add-snippet sheet. The base SnippetSheet builds the trigger, content and category
 * inputs and the confirm button from the texts passed in. This class keeps the button's enabled
 * state in step with SnippetsViewModel::canAdd as the trigger or content changes. On confirm it
 * emits added with the three texts and accepts the dialog.
 */
#include "ui/dashboard/AddSnippetSheet.h"

#include "ui/dashboard/SnippetsViewModel.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

namespace quorvel {

AddSnippetSheet::AddSnippetSheet(QWidget* parent)
    : SnippetSheet({QStringLiteral("Add Snippet"), QStringLiteral("e.g., my address"),
                    QStringLiteral("Say this phrase to insert the snippet"),
                    QStringLiteral("e.g., Work, Personal"), QStringLiteral("Add")},
                   parent) {
    setObjectName(QStringLiteral("addSnippetSheet"));
    m_confirm->setObjectName(QStringLiteral("addButton"));
    connect(m_trigger, &QLineEdit::textChanged, this, &AddSnippetSheet::updateAddButton);
    connect(m_content, &QPlainTextEdit::textChanged, this, &AddSnippetSheet::updateAddButton);
    connect(m_confirm, &QPushButton::clicked, this, &AddSnippetSheet::add);
    // Sets the starting state, because no textChanged fires for the inputs the sheet opens with.
    updateAddButton();
}

void AddSnippetSheet::updateAddButton() {
    m_confirm->setEnabled(SnippetsViewModel::canAdd(m_trigger->text(), contentText()));
}

void AddSnippetSheet::add() {
    const QString trigger = m_trigger->text();
    const QString content = contentText();
    // Checked again on click, so added is never emitted for texts that canAdd rejects, whatever
    // enabled the button.
    if (!SnippetsViewModel::canAdd(trigger, content))
        return;
    Q_EMIT added(trigger, content, m_category->text());
    accept();
}

} // namespace quorvel
