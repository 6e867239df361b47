#pragma once

#include "cleanup/ProcessingContext.h"
#include "core/DictationRecord.h"
#include "core/DictationServices.h"
#include "core/InsertionOrder.h"
#include "core/TypedPieces.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>

#include <chrono>
#include <functional>
#include <optional>

namespace quorvel {

class AuditLogger;
class DictationHost;
class UserInputHold;

/// What becomes of a dictation's text once it is known: a command applied to the selection, a
/// snippet's content, or the text cleaned (raced against a time-out) and typed, with its history
/// record; and, for a hands-free session or a long hold whose pieces were typed already, the
/// clean-up of the whole text that replaces them.
///
///     const TextDelivery::Outcome outcome = co_await delivery.deliver(transcript, localOnly, generation);
///     if (outcome.ending == TextDelivery::Ending::commandFailed) showError(*outcome.failure);
///
/// Clean-up needs the switch on, local-only mode off and a developer key or a signed-in user.
/// The history record is written unless privacy mode is on (read at the time) or there is no
/// store. Every dictation's words are typed in the one `insertionOrder()`, in the place its road
/// took when it sent them for transcription. The dictation's state is the controller's (`host`):
/// what happens to it is reported, and only the command's selection and the published text are
/// set from here. Failures are returned or fall back to the raw text; nothing throws. Every wait
/// runs on the services' clock. Main thread only; owned by the controller.
class TextDelivery : public QObject {
    Q_OBJECT
public:
    struct Options {
        std::chrono::milliseconds cleanupTimeout{5000};
        std::chrono::milliseconds batchCleanupTimeout{8000};
        /// The longest typed text the batch clean-up replaces (characters): longer ones stay as
        /// typed, since selecting them key by key would hold the target busy too long.
        qsizetype maxReplacedCharacters = 2000;
        /// How long the batch clean-up waits for the user's keys and buttons to come up before it
        /// holds their input back (a key down then would lose its release).
        std::chrono::milliseconds keysUpWait{3000};
    };

    /// How a delivery ended.
    enum class Ending {
        /// The command failed; the selection stays as it was.
        commandFailed,
        /// A command's result or a snippet's content was typed in place of the words.
        typedWhole,
        /// The words were cleaned (or not) and typed.
        typedCleaned,
    };
    struct Outcome {
        Ending ending = Ending::typedCleaned;
        /// Why the command failed (already in the audit log).
        std::optional<QString> failure;
    };

    /// Said when a paste reached no window: the words are the last transcript.
    static inline const QString keptWordsAdvice =
        QStringLiteral("The words did not reach the window in front. They are kept: choose Paste Last "
                       "Transcript to paste them.");
    /// Said when a clean-up's text put such words in with the rest: the advice no longer stands.
    static inline const QString keptWordsPlacedNotice =
        QStringLiteral("The words that did not reach the window are in the cleaned text now.");

    /// Gives the advice for kept words whenever the inserter's paste reaches no window.
    TextDelivery(const DictationServices& services, Options options, DictationHost& host);

    /// A transcript as it is typed piece by piece: white space and line breaks trimmed, trailing
    /// ellipses gone. Empty: nothing is typed, accumulated or stored for it.
    static QString prepare(const QString& transcript);

    /// The order in which every dictation's words reach the application.
    InsertionOrder& insertionOrder() { return m_order; }

    /// A developer key is configured or a user is signed in.
    bool hasCloudCredentials() const;
    /// Clean-up is on, local-only mode off, and there are cloud credentials.
    bool isCleanupAllowed() const;
    /// Stores a history record unless privacy mode is on or there is no store. `seconds` is how
    /// long the words took to say; 0 for a record whose words another record already counts (a
    /// session's whole text after its pieces), which the speaking speed leaves out.
    void record(const QString& rawText, const QString& processedText, double seconds = 0.0);

    /// The text selected in the front application, for a command: through the accessibility
    /// selection, else by a synthesized copy; nothing when none can be read.
    QCoro::Task<std::optional<QString>> readSelection();
    /// Delivers a push-to-talk dictation's `transcript`: applies it as an instruction to the
    /// selection its start read (`dictation`'s, for a command start; not in local-only mode, and
    /// only with cloud credentials), else types the content of the snippet it triggers, else
    /// cleans it in the style of its own target and types it, in `turn` (with none, after every
    /// insertion placed so far). The controller's published selection is cleared once taken while
    /// the dictation is current.
    QCoro::Task<Outcome> deliver(QString transcript, bool localOnly, DictationRecord dictation,
                                 InsertionOrder::Turn turn = {});
    /// A finish under way whose clean-up may replace what its pieces typed; settles once it is over.
    using FinishUnderWay = std::function<std::optional<ResumeOnce<bool>>()>;
    /// Types the last transcript again in the background, as one more insertion: in its place in
    /// the order, taken now, and never while a finish is under way (it waits for the finish's
    /// clean-up, and takes its place after it). `lastText` is read as it is typed: after a
    /// clean-up, its text. Nothing is typed when it is empty then.
    void typeAgain(std::function<QString()> lastText, FinishUnderWay finishUnderWay);

    /// Cleans `transcript` within `cleanupTimeout` when allowed (raw text on failure or time-out)
    /// in the style of `target`, publishes it, records it unless privacy mode is on, and types it
    /// (after a space when `prependSpace`) in `turn` (with none, after every insertion placed so
    /// far); the words of dictation `generation` never land over the selection a newer command
    /// works on.
    QCoro::Task<> processAndInsert(QString transcript, bool isFragment, bool prependSpace,
                                   std::optional<FocusedAppInfo> target, double seconds = 0.0,
                                   InsertionOrder::Turn turn = {}, std::optional<quint64> generation = {});
    /// The writing style, dictionary and category of a dictation's target (the application in
    /// front now when there is none).
    ProcessingContext buildProcessingContext(const std::optional<FocusedAppInfo>& target);
    /// Cleans the whole text of a session within `batchCleanupTimeout`; `text` is what was said,
    /// `typed` what its pieces typed, which ends at the caret. When the cleaned text differs and
    /// no dictation newer than `dictation` has begun, it replaces the pieces in its target
    /// (`replaceTypedText`); a cancel alone lets the stop under way go on, as a short dictation's
    /// does. Returns the text that stands in the application now: the cleaned text once it
    /// replaced the pieces, else `text` (the clean-up failed or timed out, a newer dictation began
    /// meanwhile, or the pieces could not be replaced).
    QCoro::Task<QString> batchAICleanup(QString text, TypedPieces typed, ProcessingContext context,
                                        DictationRecord dictation);
    /// Replaces the `typed` pieces, just typed into `target`, with `replacement`: reads the
    /// clipboard and the PRIMARY selection first; then, with the user's keys and clicks held back
    /// (`UserInputHold`), selects the pieces backwards from the caret and pastes over the
    /// selection once the target shows that it holds exactly what was typed; then hands the
    /// user's input of the meantime on. The selection is over (pasted over or collapsed) before
    /// the hold can run out. A key or button still down is waited for first, up to
    /// `keysUpWait`. Nothing is replaced (false) when another
    /// application or a terminal is in front, when the pieces are longer than
    /// `maxReplacedCharacters`, when the user typed or clicked since the last piece was typed (or
    /// that cannot be known, or their input cannot be held back), when the way to the window in
    /// front does not clear for the selection keys (a popup of its own, another program's grab),
    /// or when the selection holds anything else (it is collapsed again and the typed text stays).
    QCoro::Task<bool> replaceTypedText(TypedPieces typed, QString replacement,
                                       std::optional<FocusedAppInfo> target);

    /// Writes the failure to the audit log and shows "Transcription failed: …".
    void reportTranscriptionFailure(const QString& description);
    /// The user follows the advice for kept words: it no longer stands (it is given again if
    /// they miss the window once more).
    void withdrawKeptAdvice();
    /// A clean-up put the kept words in: the advice is withdrawn, and the user told.
    void keptWordsPlaced();

private:
    /// Types `text` at the caret now, whatever the order.
    QCoro::Task<> insertNow(QString text);
    /// Publishes `text` as the dictation's result and types it whole in `turn`.
    QCoro::Task<> typeWholeText(QString text, InsertionOrder::Turn turn, quint64 generation);
    /// A command begun after dictation `generation` is under way with the user's selection.
    bool newerCommandHoldsSelection(quint64 generation) const;
    /// Waits for `turn`; the words of dictation `generation` then wait on, out of the order, while
    /// a newer command works on the user's selection, and take a new turn after it. Returns the
    /// turn they land in.
    QCoro::Task<InsertionOrder::Turn> awaitTurn(InsertionOrder::Turn turn, std::optional<quint64> generation);
    /// Holds the user's input back once no key or button is down; false when that cannot be done
    /// within `keysUpWait`.
    QCoro::Task<bool> holdUserInput(UserInputHold* hold);
    /// The user's presses once the listener has taken in all before now; nothing when unknown.
    QCoro::Task<std::optional<quint64>> syncedUserInput();
    QCoro::Task<QString> cleanedText(QString text, ProcessingContext context, bool isFragment,
                                     std::chrono::milliseconds timeout);

    const DictationServices& m_services;
    Options m_options;
    DictationHost& m_host;
    Clock* m_clock;
    InsertionOrder m_order;
    /// The clean-up's own paste under way: a window not taking it leaves the typed pieces in
    /// place, so no words are kept and no advice is given.
    std::optional<QString> m_replacementPaste;
};

} // namespace quorvel
