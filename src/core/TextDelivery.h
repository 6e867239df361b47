#pragma once

#include "cleanup/ProcessingContext.h"
#include "core/DictationServices.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>

#include <chrono>
#include <optional>

namespace quorvel {

class AuditLogger;
class DictationHost;

/// What becomes of a dictation's text once it is known: a command applied to the selection, a
/// snippet's content, or the text cleaned (raced against a time-out) and typed, with its history
/// record; and, for a hands-free session or a long hold whose pieces were typed already, the
/// clean-up of the whole text that replaces them.
///
///     if (delivery.commandApplies(selection, localOnly)) {
///         const TextDelivery::CommandOutcome outcome = co_await delivery.runCommand(*selection, transcript);
///         ...
///     } else if (const std::optional<QString> content = delivery.snippetFor(transcript)) {
///         co_await delivery.typeWholeText(*content);
///     } else {
///         co_await delivery.processAndInsert(transcript, false, false);
///     }
///
/// Clean-up needs the switch on, local-only mode off and a developer key or a signed-in user.
/// The history record is written unless privacy mode is on (read at the time) or there is no
/// store. Nothing here changes the dictation's state: the controller does that with what these
/// return. Failures are returned or fall back to the raw text; nothing throws. Every wait runs on
/// the services' clock. Main thread only; owned by the controller (`host`).
class TextDelivery : public QObject {
    Q_OBJECT
public:
    struct Options {
        std::chrono::milliseconds cleanupTimeout{5000};
        std::chrono::milliseconds batchCleanupTimeout{8000};
    };

    /// The result of a command: the text to type, or why it failed (already in the audit log).
    struct CommandOutcome {
        std::optional<QString> text;
        std::optional<QString> failure;
    };

    TextDelivery(const DictationServices& services, Options options, DictationHost& host);

    /// A transcript as it is typed piece by piece: white space and line breaks trimmed, trailing
    /// ellipses gone. Empty: nothing is typed, accumulated or stored for it.
    static QString prepare(const QString& transcript);

    /// A developer key is configured or a user is signed in.
    bool hasCloudCredentials() const;
    /// Clean-up is on, local-only mode off, and there are cloud credentials.
    bool isCleanupAllowed() const;
    /// Stores a history record unless privacy mode is on or there is no store.
    void record(const QString& rawText, const QString& processedText);

    /// A command is applied rather than the text typed: not local-only, a selection that is not
    /// empty, and cloud credentials.
    bool commandApplies(const std::optional<QString>& selection, bool localOnly) const;
    /// Applies the spoken `instruction` to `selection`; a failure is written to the audit log.
    QCoro::Task<CommandOutcome> runCommand(QString selection, QString instruction);
    /// The content of the snippet whose trigger `transcript` is; nothing without a store.
    std::optional<QString> snippetFor(const QString& transcript) const;
    /// Publishes `text` as the dictation's result and types it whole.
    QCoro::Task<> typeWholeText(QString text);

    /// Cleans `transcript` within `cleanupTimeout` when allowed (raw text on failure or time-out),
    /// publishes it, records it unless privacy mode is on, and types it (after a space when
    /// `prependSpace`).
    QCoro::Task<> processAndInsert(QString transcript, bool isFragment, bool prependSpace);
    /// The writing style, dictionary and category of the dictation's target.
    ProcessingContext buildProcessingContext();
    /// Cleans the whole text of a session already typed in `insertionCount` pieces within
    /// `batchCleanupTimeout`. When the cleaned text differs and the target is still in front and
    /// is not a terminal, the pieces are undone and the cleaned text typed. Returns the cleaned
    /// text, or `text` when the clean-up failed or timed out.
    QCoro::Task<QString> batchAICleanup(QString text, qint64 insertionCount, ProcessingContext context);

    /// Writes the failure to the audit log and shows "Transcription failed: …".
    void reportTranscriptionFailure(const QString& description);

private:
    QCoro::Task<QString> cleanedText(QString text, ProcessingContext context, bool isFragment,
                                     std::chrono::milliseconds timeout);

    const DictationServices& m_services;
    Options m_options;
    DictationHost& m_host;
    Clock* m_clock;
};

} // namespace quorvel
