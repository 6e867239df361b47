/*
 * Rewrites a selection by a spoken command through one chat request. The selection goes into the
 * system message between delimiter lines, the command goes unchanged as the user message, and the
 * reply is trimmed. Each call writes an audit entry first, whatever the request's outcome.
 */
#include "cleanup/CommandProcessor.h"

#include "base/Text.h"
#include "privacy/AuditLogger.h"

namespace quorvel {

namespace {

constexpr char8_t commandPromptText[] =
    u8R"PROMPT(You are a text transformation assistant. The user has selected text in an application and spoken a voice command describing how they want it changed.

Rules:
1. Apply the requested transformation to the selected text.
2. Output ONLY the transformed text — no explanations, no quotes, no prefixes.
3. Preserve the original formatting (paragraphs, lists, etc.) unless the command asks to change it.
4. If the command is unclear, make a reasonable interpretation.
5. Do NOT add greetings, sign-offs, or any text not implied by the command.

Common commands and expected behavior:
- "make it friendlier" / "make it nicer" → warmer tone, softer language
- "make it more professional" / "make it formal" → polished, business-appropriate
- "make it shorter" / "summarize" → condense while preserving key points
- "make it longer" / "expand" → add detail and elaboration
- "fix grammar" / "fix spelling" → correct errors only
- "translate to [language]" → full translation
- "bullet points" / "make a list" → restructure as bullet list
- "rewrite as email" → format as a proper email
- "simplify" → use simpler words and shorter sentences
- "make it casual" → informal, conversational tone

Selected text:
---
)PROMPT";

} // namespace

// A null audit pointer falls back to the process-wide logger, so m_audit is never null once the
// processor is built.
CommandProcessor::CommandProcessor(std::unique_ptr<OpenAIChatClient> client, AuditLogger* audit)
    : m_client(std::move(client))
    , m_audit(audit ? audit : &AuditLogger::shared()) {}

QString CommandProcessor::commandPrompt() {
    return QString::fromUtf8(commandPromptText);
}

QString CommandProcessor::systemPrompt(const QString& selectedText) {
    // The fixed text already ends with "---" and a line feed, so "Hi" gives "...---\nHi\n---",
    // with the selection framed by two delimiter lines.
    return commandPrompt() + selectedText + QStringLiteral("\n---");
}

// The audit entry is written before the request, so a request that later fails or is cancelled
// still leaves one entry.
QCoro::Task<QString> CommandProcessor::process(QString selectedText, QString command, CancelToken token) {
    // The length, never the text: the audit log holds nothing the user said or selected.
    m_audit->log(
        AuditEventType::aiProcessingRequested, QStringLiteral("user"), QStringLiteral("commandMode"),
        QStringLiteral("success"),
        {{QStringLiteral("selectedTextLength"), QString::number(Text::characterCount(selectedText))}});
    // Named arguments: g++ 12 can destroy temporaries of a co_await expression twice.
    QString system = systemPrompt(selectedText);
    const QString reply =
        co_await m_client->complete(std::move(system), command, maxTokens, temperature, token);
    // Trimming is the only change made to the reply. Unlike the clean-up, no sanitizer compares it
    // with the selection.
    co_return Text::trimmed(reply);
}

} // namespace quorvel
