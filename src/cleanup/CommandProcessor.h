#pragma once

#include "base/CancelToken.h"
#include "cleanup/OpenAIChatClient.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <memory>

namespace quorvel {

class AuditLogger;

/// Command mode: rewrites the text the user selected by the instruction they spoke ("make it
/// shorter", "translate to German") and returns the result that replaces the selection.
///
///     CommandProcessor commands(std::make_unique<OpenAIChatClient>(tokens, useProxy));
///     const QString result = co_await commands.process(selection, instruction);
///
/// Created once by the dictation controller with a chat client of its own. Main thread.
class CommandProcessor final {
public:
    static constexpr int maxTokens = 4096;
    static constexpr double temperature = 0.3;

    /// `audit` receives the "commandMode" entry of each request and must outlive the processor.
    explicit CommandProcessor(std::unique_ptr<OpenAIChatClient> client, AuditLogger* audit = nullptr);

    const OpenAIChatClient& client() const { return *m_client; }

    /// The model's rewrite of `selectedText` by `command`, trimmed of blanks and line breaks at
    /// both ends (an all-blank reply gives an empty text, not an error). Writes an
    /// aiProcessingRequested entry (actor "user", resource "commandMode", the selection's length
    /// in characters) before the request; an empty selection is still sent.
    /// Throws what the client throws (`TextProcessingError`, or `Cancelled` when `token` is
    /// cancelled). The object must outlive the returned task.
    QCoro::Task<QString> process(QString selectedText, QString command, CancelToken token = {});

    /// The system message for `selectedText`: the fixed instructions, the selection unchanged,
    /// then a line "---". Pure.
    static QString systemPrompt(const QString& selectedText);
    /// The fixed instructions, ending with the line "---" and a line feed.
    static QString commandPrompt();

private:
    std::unique_ptr<OpenAIChatClient> m_client;
    AuditLogger* m_audit;
};

} // namespace quorvel
