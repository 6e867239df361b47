#include "core/TextDelivery.h"

#include "account/AuthService.h"
#include "base/Diagnostics.h"
#include "base/PerfTimer.h"
#include "base/Race.h"
#include "base/ResumeOnce.h"
#include "base/Sleep.h"
#include "base/Spawn.h"
#include "base/Text.h"
#include "cleanup/AppCategory.h"
#include "cleanup/CommandProcessor.h"
#include "cleanup/ContextResolver.h"
#include "cleanup/PostProcessor.h"
#include "cleanup/SnippetMatcher.h"
#include "core/DictationHost.h"
#include "core/StripTrailingEllipsis.h"
#include "models/DictionaryEntryRepository.h"
#include "models/ModelContainer.h"
#include "models/SnippetRepository.h"
#include "models/TranscriptionRepository.h"
#include "platform/AppConfiguration.h"
#include "platform/SettingsKeys.h"
#include "platform/UserDefaults.h"
#include "platform/x11/UserInputHold.h"
#include "privacy/AuditLogger.h"
#include "system/FocusedAppDetector.h"
#include "system/SelectedTextReader.h"
#include "system/TextInserter.h"

#include <QPointer>
#include <QScopeGuard>

namespace quorvel {

namespace {
// How often words held back for a newer command look whether it is over.
constexpr std::chrono::milliseconds commandPoll{50};
} // namespace

TextDelivery::TextDelivery(const DictationServices& services, Options options, DictationHost& host)
    : m_services(services)
    , m_options(options)
    , m_host(host)
    , m_clock(&services.clockOrSystem()) {
    // A paste the window in front never took (another program held the keyboard, a menu took
    // the chord): the words are the last transcript, for Paste Last Transcript (a piece of a
    // session or a hold makes its words the last transcript as it is kept).
    if (m_services.textInserter) {
        connect(m_services.textInserter, &TextInserter::pasteNotFetched, this, [this](const QString& words) {
            if (m_replacementPaste != words)
                m_host.reportError(keptWordsAdvice);
        });
    }
}

QString TextDelivery::prepare(const QString& transcript) {
    return stripTrailingEllipsis(transcript.trimmed());
}

bool TextDelivery::hasCloudCredentials() const {
    const std::optional<QString> key =
        m_services.configuredAPIKey ? m_services.configuredAPIKey() : AppConfiguration::configuredAPIKey();
    if (key)
        return true;
    return m_services.authService && m_services.authService->isAuthenticated();
}

bool TextDelivery::isCleanupAllowed() const {
    const UserDefaults& defaults = *m_services.defaults;
    return defaults.boolValue(SettingsKeys::aiProcessingEnabled) &&
           !defaults.boolValue(SettingsKeys::localOnlyMode) && hasCloudCredentials();
}

void TextDelivery::record(const QString& rawText, const QString& processedText, double seconds) {
    ModelContainer* container = m_host.modelContainer();
    if (m_services.defaults->boolValue(SettingsKeys::privacyModeEnabled) || !container)
        return;
    container->transcriptions().insert(
        Transcription::create(rawText, processedText, std::nullopt, std::nullopt, seconds, *m_clock));
}

// ---- Command or snippet ----

QCoro::Task<std::optional<QString>> TextDelivery::readSelection() {
    QPointer<TextDelivery> self(this);
    SelectedTextReader* reader = m_services.selectedTextReader;
    if (std::optional<QString> text = co_await reader->readViaAccessibility())
        co_return text;
    if (!self)
        co_return std::nullopt;
    const std::optional<QString> copied = co_await reader->readViaClipboard();
    co_return copied;
}

QCoro::Task<TextDelivery::Outcome> TextDelivery::deliver(QString transcript, bool localOnly,
                                                         DictationRecord dictation,
                                                         InsertionOrder::Turn turn) {
    QPointer<TextDelivery> self(this);
    if (!turn.isPlaced())
        turn = m_order.reserve();
    const std::optional<QString> selection = dictation.selection;
    if (!localOnly && selection && !selection->isEmpty() && hasCloudCredentials()) {
        if (m_host.isCurrent(dictation.generation))
            m_host.clearSelectedTextForCommand();
        std::optional<QString> result;
        std::optional<QString> failure;
        try {
            result = co_await m_services.commandProcessor->process(*selection, transcript);
        } catch (const std::exception& error) {
            failure = QString::fromUtf8(error.what());
        }
        if (!self)
            co_return Outcome{};
        if (failure) {
            // The instruction is not typed over the selection: the selection stays as it was.
            m_services.auditLogger().logError(QStringLiteral("commandProcessor"),
                                              QStringLiteral("command-processing-failed"));
            co_return Outcome{Ending::commandFailed, failure};
        }
        co_await typeWholeText(*result, turn, dictation.generation);
        co_return Outcome{Ending::typedWhole, std::nullopt};
    }

    if (ModelContainer* container = m_host.modelContainer()) {
        SnippetMatcher matcher(container->snippets());
        if (const std::optional<SnippetMatcher::Match> match = matcher.match(transcript)) {
            co_await typeWholeText(match->content, turn, dictation.generation);
            co_return Outcome{Ending::typedWhole, std::nullopt};
        }
    }

    co_await processAndInsert(transcript, false, false, dictation.target, dictation.recordedSeconds, turn,
                              dictation.generation);
    co_return Outcome{Ending::typedCleaned, std::nullopt};
}

QCoro::Task<> TextDelivery::typeWholeText(QString text, InsertionOrder::Turn turn, quint64 generation) {
    QPointer<TextDelivery> self(this);
    m_host.showTranscription(text);
    turn = co_await awaitTurn(turn, generation);
    if (!self)
        co_return;
    co_await insertNow(text);
    turn.release();
}

QCoro::Task<> TextDelivery::insertNow(QString text) {
    // Named, not built in the awaited call: g++ 12 may destroy such a temporary twice.
    const CancelToken never;
    const std::function<bool()> anyTime;
    std::optional<TextInserter::SavedClipboard> readThen;
    co_await m_services.textInserter->insert(std::move(text), never, anyTime, std::move(readThen));
}

void TextDelivery::typeAgain(std::function<QString()> lastText, FinishUnderWay finishUnderWay) {
    QPointer<TextDelivery> self(this);
    // Its place is taken at the request: words of dictations sent before it land first.
    InsertionOrder::Turn turn = finishUnderWay() ? InsertionOrder::Turn() : m_order.reserve();
    spawnNow(
        [self, turn, lastText = std::move(lastText),
         finishUnderWay = std::move(finishUnderWay)]() -> QCoro::Task<> {
            InsertionOrder::Turn place = turn;
            const std::function<QString()> text = lastText;
            const FinishUnderWay finishing = finishUnderWay;
            for (;;) {
                // A finish selects what its pieces typed and pastes its cleaned text over it:
                // nothing may land in between, and what it leaves is the last transcript.
                while (const std::optional<ResumeOnce<bool>> over = finishing()) {
                    co_await *over;
                    if (!self) {
                        place.release();
                        co_return;
                    }
                }
                if (!place.isPlaced())
                    place = self->m_order.reserve();
                const CancelToken never;
                co_await place.wait(never);
                if (!self) {
                    place.release();
                    co_return;
                }
                if (!finishing())
                    break;
                // A finish began while this waited its turn: the turn goes to the words after it.
                place.release();
                place = {};
            }
            const QString words = text();
            if (!words.isEmpty())
                co_await self->insertNow(words);
            place.release();
        },
        QStringLiteral("AppState paste last transcript"));
}

bool TextDelivery::newerCommandHoldsSelection(quint64 generation) const {
    if (!m_host.hasBegunAfter(generation))
        return false;
    const std::optional<QString> selection = m_host.currentDictation().selection;
    return selection && !selection->isEmpty() &&
           (m_host.isStarting() || m_host.recordingState() != RecordingState::idle);
}

QCoro::Task<InsertionOrder::Turn> TextDelivery::awaitTurn(InsertionOrder::Turn turn,
                                                          std::optional<quint64> generation) {
    QPointer<TextDelivery> self(this);
    Clock* clock = m_clock;
    const CancelToken never;
    co_await turn.wait(never);
    // A newer command works on the text the user selected: these words would replace it. They
    // give their turn to the words after them and land once the command is over, after its result.
    while (self && generation && newerCommandHoldsSelection(*generation)) {
        turn.release();
        co_await sleepFor(clock, commandPoll, never);
        if (!self)
            break;
        turn = m_order.reserve();
        co_await turn.wait(never);
    }
    co_return turn;
}

// ---- Clean-up and insertion ----

QCoro::Task<QString> TextDelivery::cleanedText(QString text, ProcessingContext context, bool isFragment,
                                               std::chrono::milliseconds timeout) {
    PostProcessor* postProcessor = m_services.postProcessor;
    // Named locals, not temporaries: g++ 12 may destroy a temporary of a co_await expression twice.
    std::function<QCoro::Task<QString>(CancelToken)> work = [postProcessor, text, context,
                                                             isFragment](CancelToken token) {
        return postProcessor->process(text, context, isFragment, token);
    };
    const CancelToken never;
    const std::optional<QString> result = co_await race<QString>(m_clock, timeout, never, std::move(work));
    if (!result)
        throw Cancelled();
    co_return *result;
}

QCoro::Task<> TextDelivery::processAndInsert(QString transcript, bool isFragment, bool prependSpace,
                                             std::optional<FocusedAppInfo> target, double seconds,
                                             InsertionOrder::Turn turn, std::optional<quint64> generation) {
    QPointer<TextDelivery> self(this);
    if (!turn.isPlaced())
        turn = m_order.reserve();
    const UserDefaults& defaults = *m_services.defaults;
    const bool privacyMode = defaults.boolValue(SettingsKeys::privacyModeEnabled);
    TextInserter* inserter = m_services.textInserter;

    QString finalText = transcript;
    if (isCleanupAllowed()) {
        const ProcessingContext context = buildProcessingContext(target);
        PerfTimer timer(m_clock);
        try {
            finalText = co_await cleanedText(transcript, context, isFragment, m_options.cleanupTimeout);
        } catch (const Cancelled&) {
            timer.timedOut(QStringLiteral("AI processing"), QStringLiteral(" (>5s), using raw text"));
            finalText = transcript;
        } catch (const std::exception& error) {
            timer.failed(QStringLiteral("AI processing"), QString::fromUtf8(error.what()));
            finalText = transcript;
        }
        if (!self)
            co_return;
        timer.step(QStringLiteral("AI processing"),
                   finalText == transcript ? QStringLiteral("unchanged") : QStringLiteral("text changed"));
    }
    m_host.showTranscription(finalText);
    ModelContainer* container = m_host.modelContainer();
    if (!privacyMode && container)
        container->transcriptions().insert(
            Transcription::create(transcript, finalText, std::nullopt, std::nullopt, seconds, *m_clock));
    const QString typed = prependSpace ? QStringLiteral(" ") + finalText : finalText;
    // Cleaned while the words before it were still on their way; typed only after them.
    turn = co_await awaitTurn(turn, generation);
    if (!self)
        co_return;
    co_await insertNow(typed);
    turn.release();
}

ProcessingContext TextDelivery::buildProcessingContext(const std::optional<FocusedAppInfo>& target) {
    ProcessingContext context;
    const std::optional<QString> targetBundleID = target ? target->bundleID : std::optional<QString>();
    if (ModelContainer* container = m_host.modelContainer()) {
        for (const DictionaryEntry& entry : container->dictionaryEntries().fetchAll()) {
            if (entry.expansion && !entry.expansion->isEmpty())
                context.dictionaryEntries.append(entry.word + QStringLiteral(" → ") + *entry.expansion);
            else
                context.dictionaryEntries.append(entry.word);
        }
        const ContextResolver::Style style =
            ContextResolver(container->writingStyles()).resolveStyle(targetBundleID);
        context.formality = style.formality;
        context.customInstructions = style.customInstructions;
    }
    const FocusedAppInfo app = target ? *target : m_services.focusedAppDetector->detectFocusedApp();
    context.appCategory = promptPhrase(appCategoryForBundleID(app.bundleID));
    return context;
}

namespace {
// How long the listener may take to catch up with the display server.
constexpr std::chrono::milliseconds inputSyncBound{1000};
// What a hold must have left beyond the target's fetch of a paste when the chord goes: the paste
// and the hand-over of the clipboard after it.
constexpr std::chrono::milliseconds handOverMargin{300};
// How often the batch clean-up looks whether the user's keys have come up.
constexpr std::chrono::milliseconds keysUpPoll{20};

void keptTyped(const QString& reason) {
    Diagnostics::line(QStringLiteral("[AppState] Batch clean-up kept the typed text: ") + reason);
}
} // namespace

QCoro::Task<QString> TextDelivery::batchAICleanup(QString text, TypedPieces typed, ProcessingContext context,
                                                  DictationRecord dictation) {
    QPointer<TextDelivery> self(this);
    PerfTimer timer(m_clock);
    QString cleaned;
    try {
        cleaned = co_await cleanedText(text, context, false, m_options.batchCleanupTimeout);
    } catch (const std::exception&) {
        PerfTimer::line(
            QStringLiteral("Batch AI cleanup failed/timed out after %1ms").arg(timer.elapsedMs()));
        co_return text;
    }
    if (!self)
        co_return cleaned;
    timer.step(QStringLiteral("Batch AI cleanup"), QStringLiteral("%1 chars → %2 chars")
                                                       .arg(Text::characterCount(text))
                                                       .arg(Text::characterCount(cleaned)));
    if (cleaned == text)
        co_return text;
    // A newer dictation began during the clean-up: a replacement could reach the words it types,
    // so the pieces stay, as after a time-out. A cancel alone lets the stop go on.
    if (m_host.hasBegunAfter(dictation.generation)) {
        keptTyped(QStringLiteral("a newer dictation began"));
        co_return text;
    }
    const bool replaced = co_await replaceTypedText(std::move(typed), cleaned, dictation.target);
    // What stands in the application now: the history and "Paste Last Transcript" must not offer
    // a text the user never got.
    co_return replaced ? cleaned : text;
}

QCoro::Task<bool> TextDelivery::holdUserInput(UserInputHold* hold) {
    QPointer<TextDelivery> self(this);
    Clock* clock = m_clock;
    // A hold cannot begin while a key or a button is down (the chord that stopped the session
    // held a little long, a refused press): such a key comes up soon. A press newer than the last
    // piece still keeps the pieces as typed, by the count of the user's input.
    const Clock::TimePoint deadline = clock->now() + m_options.keysUpWait;
    while (!hold->hold()) {
        if (clock->now() >= deadline) {
            // Either keeps a hold from beginning; the user should know the pieces stay as typed.
            keptTyped(QStringLiteral("a key or button stayed down, or another program held the input"));
            co_return false;
        }
        co_await sleepFor(clock, keysUpPoll);
        if (!self)
            co_return false;
    }
    co_return true;
}

QCoro::Task<std::optional<quint64>> TextDelivery::syncedUserInput() {
    if (!m_services.syncUserInput)
        co_return std::nullopt;
    ResumeOnce<std::optional<quint64>> answered;
    m_services.syncUserInput([answered](quint64 count) mutable { answered.resolve(count); });
    // A listener that stops meanwhile never answers.
    const Clock::CallId bound =
        m_clock->callAfter(inputSyncBound, [answered]() mutable { answered.resolve(std::nullopt); });
    const std::optional<quint64> count = co_await answered;
    m_clock->cancelCall(bound);
    co_return count;
}

QCoro::Task<bool> TextDelivery::replaceTypedText(TypedPieces typed, QString replacement,
                                                 std::optional<FocusedAppInfo> target) {
    // Only the pieces we typed may be replaced: another window in front holds the user's own
    // text at its caret, and a terminal would read the selection keys as input.
    const auto targetInFront = [this, &target] {
        const FocusedAppInfo front = m_services.focusedAppDetector->detectFocusedApp();
        return target && front.processID == target->processID && front.bundleID == target->bundleID;
    };
    const bool terminal = m_services.frontIsTerminal && m_services.frontIsTerminal();
    if (!targetInFront() || terminal) {
        keptTyped(terminal ? QStringLiteral("a terminal is in front")
                           : QStringLiteral("the dictation's application is no longer in front"));
        co_return false;
    }
    if (Text::characterCount(typed.text) > m_options.maxReplacedCharacters) {
        keptTyped(QStringLiteral("more than %1 characters").arg(m_options.maxReplacedCharacters));
        co_return false;
    }
    if (typed.text.isEmpty() || !typed.inputMark) {
        keptTyped(QStringLiteral("what was typed is not known"));
        co_return false;
    }
    QPointer<TextDelivery> self(this);
    Clock* clock = m_clock;
    SelectedTextReader* reader = m_services.selectedTextReader;
    TextInserter* inserter = m_services.textInserter;
    // What takes long is read first, while nothing of ours is selected and the user's input still
    // flows: the PRIMARY selection the selection keys take (given back afterwards, for the middle
    // button), and the clipboard the paste takes (an image editor's large picture can take
    // seconds). Whatever the user does meanwhile counts against the mark below.
    const ClipboardSnapshot primary = co_await reader->savePrimary();
    if (!self)
        co_return false;
    TextInserter::SavedClipboard clipboard = co_await inserter->readClipboard();
    if (!self)
        co_return false;
    // From here until the paste has been fetched, a key or a click of the user's would land on a
    // selection of ours, or between our keys: it waits, and reaches the application afterwards.
    UserInputHold* hold = m_services.inputHold;
    if (!hold) {
        keptTyped(QStringLiteral("the user's input cannot be held back"));
        co_return false;
    }
    const bool held = co_await holdUserInput(hold);
    if (!self) {
        if (held)
            hold->release();
        co_return false;
    }
    if (!held)
        co_return false;
    const auto releaseHold = qScopeGuard([hold] { hold->release(); });
    // Everything the user did before the hold began, as the listener saw it.
    const std::optional<quint64> input = co_await syncedUserInput();
    if (!self)
        co_return false;
    if (!input || *input != *typed.inputMark) {
        keptTyped(QStringLiteral("the user typed or clicked since the last piece"));
        co_return false;
    }
    // The reads took a while: a window may have raised itself meanwhile.
    if (!targetInFront()) {
        keptTyped(QStringLiteral("the dictation's application is no longer in front"));
        co_return false;
    }
    const auto restorePrimary = qScopeGuard([reader, primary] { reader->restorePrimary(primary); });
    // The hold hands the user's keys on when it runs out, whatever stands in the application then:
    // our selection must be gone by that time, pasted over or collapsed. So the chord goes only
    // while the hold has the target's fetch of the paste still ahead of it, and the selecting
    // gives up (collapsing what it selected) in time for the paste after it.
    const TextInserter::Options& insertion = inserter->options();
    const std::chrono::milliseconds chordTime = insertion.fetchBound + handOverMargin;
    const auto inTime = [hold, chordTime] { return hold->timeLeft() >= chordTime; };
    const std::chrono::milliseconds selectTime = hold->timeLeft() - chordTime - insertion.pasteDelay;
    if (selectTime <= std::chrono::milliseconds(0)) {
        keptTyped(QStringLiteral("the user's input could not be held back long enough"));
        co_return false;
    }
    // Select exactly what we typed, backwards from the caret, and paste over it only when the
    // application shows that selection: not every application has an undo that would take back
    // a paste.
    CancelSource selecting;
    const Clock::CallId selectBound =
        clock->callAfter(selectTime, [selecting]() mutable { selecting.cancel(); });
    // Named, not built in the awaited call: g++ 12 may destroy such a temporary twice.
    const CancelToken selectToken = selecting.token();
    const SelectedTextReader::Selecting selected =
        co_await reader->selectBeforeCaret(typed.text, selectToken);
    clock->cancelCall(selectBound);
    if (!self)
        co_return false;
    if (selected != SelectedTextReader::Selecting::selected) {
        keptTyped(selected == SelectedTextReader::Selecting::blocked
                      ? QStringLiteral("the way to the window in front did not clear")
                  : selecting.isCancelled()
                      ? QStringLiteral("the user's input could not be held back long enough")
                      : QStringLiteral("the text before the caret is no longer the typed text"));
        co_return false;
    }
    // A chord may go out and the window never fetch the text (a menu took it): the pieces stand
    // then, selected, and every word is still in the application.
    const auto notFetched = std::make_shared<bool>(false);
    const QMetaObject::Connection heard = connect(inserter, &TextInserter::pasteNotFetched, this,
                                                  [notFetched, replacement](const QString& words) {
                                                      *notFetched = *notFetched || words == replacement;
                                                  });
    m_replacementPaste = replacement;
    const CancelToken never;
    const std::function<bool()> mayType = inTime;
    std::optional<TextInserter::SavedClipboard> readBefore = std::move(clipboard);
    const InsertionToken inserted =
        co_await inserter->insert(replacement, never, mayType, std::move(readBefore));
    disconnect(heard);
    if (!self)
        co_return false;
    m_replacementPaste.reset();
    if (!inserted.typed || *notFetched) {
        // Only where the way is clear: a popup in the way would take the key as its own.
        if (!reader->collapseSelection())
            keptTyped(QStringLiteral("the way to the window in front did not clear for the selection's end"));
        keptTyped(!inTime()        ? QStringLiteral("the user's input could not be held back long enough")
                  : inserted.typed ? QStringLiteral("the window did not fetch the cleaned text")
                                   : QStringLiteral("the cleaned text could not be pasted"));
        co_return false;
    }
    co_return true;
}

void TextDelivery::withdrawKeptAdvice() {
    m_host.withdrawError(keptWordsAdvice);
}

void TextDelivery::keptWordsPlaced() {
    withdrawKeptAdvice();
    m_host.sayNotice(keptWordsPlacedNotice);
}

void TextDelivery::reportTranscriptionFailure(const QString& description) {
    m_services.auditLogger().logError(QStringLiteral("transcription"),
                                      QStringLiteral("transcription-failed"));
    m_host.reportError(QStringLiteral("Transcription failed: ") + description);
}

} // namespace quorvel
