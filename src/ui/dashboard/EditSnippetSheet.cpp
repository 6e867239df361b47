/*
 * Builds the edit sheet on the shared SnippetSheet form. Each input is filled from the snippet
 * first, then its change signal is bound to the model, which writes every change to the store.
 */
#include "ui/dashboard/EditSnippetSheet.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

namespace quorvel {

EditSnippetSheet::EditSnippetSheet(SnippetRepository& snippets, const Snippet& snippet, QWidget* parent)
    : SnippetSheet({QStringLiteral("Edit Snippet"), QStringLiteral("Trigger"), QString(),
                    QStringLiteral("Category"), QStringLiteral("Done")},
                   parent)
    , m_model(snippets, snippet) {
    setObjectName(QStringLiteral("editSnippetSheet"));
    m_confirm->setObjectName(QStringLiteral("doneButton"));
    // Filled before the bindings, so opening the sheet writes nothing.
    m_trigger->setText(snippet.trigger);
    m_content->setPlainText(snippet.content);
    m_category->setText(snippet.category);

    connect(m_trigger, &QLineEdit::textChanged, this,
            [this](const QString& text) { m_model.setTrigger(text); });
    // QPlainTextEdit::textChanged carries no text, so the content is read again through
    // contentText() on each change.
    connect(m_content, &QPlainTextEdit::textChanged, this, [this] { m_model.setContent(contentText()); });
    connect(m_category, &QLineEdit::textChanged, this,
            [this](const QString& text) { m_model.setCategory(text); });
    // Done only accepts the dialog; every edit has already been stored, so nothing is saved here.
    connect(m_confirm, &QPushButton::clicked, this, &QDialog::accept);
}

} // namespace quorvel
