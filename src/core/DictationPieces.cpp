/*
 * Turns each piece of text a session or a long hold takes into history and typed output. `prepare`
 * trims it, `record` stores it unless privacy mode is on, and `insertAfter` spawns a task that
 * waits for the previous handle's `finished` before typing. The returned handle's `finished` is
 * what the next piece waits on, so the pieces type in a chain.
 */
#include "core/DictationPieces.h"

#include "base/Spawn.h"
#include "platform/SettingsKeys.h"
#include "core/StripTrailingEllipsis.h"
#include "models/ModelContainer.h"
#include "models/TranscriptionRepository.h"
#include "platform/UserDefaults.h"
#include "system/TextInserter.h"

#include <QPointer>

namespace quorvel {

QString DictationPieces::prepare(const QString& transcript) {
    return stripTrailingEllipsis(transcript.trimmed());
}

void DictationPieces::record(AppState& owner, const QString& rawText, const QString& processedText) {
    // Privacy mode is read on every call, so turning it on affects the very next piece.
    if (owner.m_services.defaults->boolValue(SettingsKeys::privacyModeEnabled) || !owner.m_container)
        return;
    owner.m_container->transcriptions().insert(
        Transcription::create(rawText, processedText, std::nullopt, std::nullopt, 0.0, *owner.m_clock));
}

AppState::TaskHandle DictationPieces::insertAfter(AppState& owner,
                                                  std::optional<AppState::TaskHandle> previous, QString text,
                                                  Counter counter) {
    AppState::TaskHandle handle;
    // Held weakly: the controller may be destroyed while this task waits behind earlier pieces.
    QPointer<AppState> self(&owner);
    const CancelToken token = handle.source.token();
    const ResumeOnce<bool> finished = handle.finished;
    spawnNow(
        [self, previous, text, counter, token, finished]() -> QCoro::Task<> {
            ResumeOnce<bool> done = finished;
            if (previous) {
                const ResumeOnce<bool> before = previous->finished;
                co_await before;
            }
            if (!self) {
                done.resolve(false);
                co_return;
            }
            TextInserter* inserter = self->m_services.textInserter;
            try {
                co_await inserter->insert(text, token);
            } catch (...) {
                // A cancelled turn types nothing; the piece still counts as handled.
            }
            // Checked again, because the controller may have gone while the insert was suspended.
            if (self) {
                if (counter == Counter::handsFree)
                    ++self->m_handsFreeInsertionCount;
                else
                    ++self->m_pttInsertionCount;
            }
            // Resolved on every path, so the next piece in the chain is never left waiting.
            done.resolve(true);
        },
        QStringLiteral("AppState piece insertion"));
    return handle;
}

} // namespace quorvel
