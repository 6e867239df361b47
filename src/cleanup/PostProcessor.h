#pragma once

#include "base/CancelToken.h"
#include "cleanup/OpenAIChatClient.h"
#include "cleanup/ProcessingContext.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <memory>

namespace quorvel {

/// The language-model clean-up of a transcript: punctuation, capitals, no filler words or
/// stutters, recognition errors mended, in the user's formality and vocabulary for the target
/// application, and never an answer to what was dictated.
///
///     PostProcessor cleanup(std::make_unique<OpenAIChatClient>(tokens, useProxy));
///     const QString text = co_await cleanup.process(raw, context, false, token);
///
/// Created once by the dictation controller, which races each `process` against its time-out
/// and inserts the raw text when the race is lost or `process` throws. Main thread.
class PostProcessor final {
public:
    using ProcessingContext = quorvel::ProcessingContext;

    /// Maximum reply tokens and sampling temperature of a clean-up request.
    static constexpr int maxTokens = 4096;
    static constexpr double temperature = 0.0;
    /// Texts with fewer characters than this are returned as they are, without a request.
    static constexpr qsizetype minimumCharacters = 4;

    explicit PostProcessor(std::unique_ptr<OpenAIChatClient> client);

    const OpenAIChatClient& client() const { return *m_client; }

    /// The cleaned `text`. Sends the system prompt for `context` (see `buildSystemPrompt`) and the
    /// dictation wrapped in <dictation> tags, then passes the reply through `sanitize`, which
    /// falls back to `text` when the reply does not look like a cleaned version of it. Texts under
    /// 4 characters come back unchanged at once.
    /// Throws what the client throws (`TextProcessingError`, or `Cancelled` when `token` is
    /// cancelled); never substitutes the raw text for an error itself. The object must outlive the
    /// returned task.
    QCoro::Task<QString> process(QString text, ProcessingContext context, bool isFragment,
                                 CancelToken token = {});

    /// The clean-up's system prompt (`CleanupPrompt::build`). Pure.
    static QString buildSystemPrompt(const ProcessingContext& context, bool isFragment);
    /// The reply made safe to insert (`ReplySanitizer::sanitize`). Pure.
    static QString sanitize(const QString& output, const QString& original);

private:
    std::unique_ptr<OpenAIChatClient> m_client;
};

} // namespace quorvel
