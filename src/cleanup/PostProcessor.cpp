/*
 * Cleans one transcript with one chat request. Short texts skip the model; the others send the
 * system prompt built from the context together with the tagged dictation. The reply then passes
 * through ReplySanitizer, with the original text for comparison.
 */
#include "cleanup/PostProcessor.h"

#include "base/Text.h"
#include "cleanup/CleanupPrompt.h"
#include "cleanup/ReplySanitizer.h"

namespace quorvel {

PostProcessor::PostProcessor(std::unique_ptr<OpenAIChatClient> client)
    : m_client(std::move(client)) {}

QString PostProcessor::buildSystemPrompt(const ProcessingContext& context, bool isFragment) {
    return CleanupPrompt::build(context, isFragment);
}

QString PostProcessor::sanitize(const QString& output, const QString& original) {
    return ReplySanitizer::sanitize(output, original);
}

QCoro::Task<QString> PostProcessor::process(QString text, ProcessingContext context, bool isFragment,
                                            CancelToken token) {
    // Example: "ok." has 3 characters and comes back at once, with no credential fetched and
    // nothing audited.
    if (Text::characterCount(text) < minimumCharacters)
        co_return text;
    // Named arguments: g++ 12 can destroy temporaries of a co_await expression twice.
    QString system = buildSystemPrompt(context, isFragment);
    QString user = CleanupPrompt::userMessage(text);
    const QString reply =
        co_await m_client->complete(std::move(system), std::move(user), maxTokens, temperature, token);
    co_return sanitize(reply, text);
}

} // namespace quorvel
