#include "core/CommittedSpeech.h"

#include "base/PerfTimer.h"
#include "core/DictationTranscriber.h"
#include "privacy/SecureDeletion.h"

#include <utility>

namespace quorvel {

CommittedSpeech::CommittedSpeech(DictationTranscriber* speech, Clock* clock, InsertionOrder& order)
    : m_speech(speech)
    , m_clock(clock)
    , m_order(&order) {}

QCoro::Task<CommittedSpeech::Words> CommittedSpeech::take(Commit commit, Deliver deliver) {
    // Everything this take needs after its first wait is its own: the object may be gone by then.
    const std::optional<ResumeOnce<bool>> previous = m_newest;
    ResumeOnce<bool> handedOn;
    m_newest = handedOn;
    DictationTranscriber* speech = m_speech;
    const PerfTimer sinceCommit(m_clock);
    const auto wanted = [&commit] { return !commit.wanted || commit.wanted(); };

    Words words;
    // The place is taken as the commit goes out, before its words are known: words that come
    // back late still land before those of a dictation begun after them.
    words.turn = m_order->reserve();
    std::optional<QString> streamFailure;
    if (commit.answer) {
        try {
            words.text = co_await std::move(*commit.answer);
            words.streamed = true;
            if (!commit.timingStep.isEmpty())
                sinceCommit.step(commit.timingStep);
        } catch (const std::exception& error) {
            streamFailure = QString::fromUtf8(error.what());
            if (!commit.timingStep.isEmpty())
                sinceCommit.step(commit.timingStep, QStringLiteral("failed: ") + *streamFailure);
        }
    }
    const bool stillWanted = wanted();
    if (!words.streamed && stillWanted) {
        if (commit.answer && commit.streamFailed)
            commit.streamFailed();
        if (commit.file) {
            // The stream lost these words: they are still in the commit's own recording.
            try {
                QCoro::Task<QString> upload = speech->transcribe(*commit.file, std::nullopt);
                words.text = co_await std::move(upload);
            } catch (const std::exception& error) {
                words.failure = QString::fromUtf8(error.what());
            }
        } else {
            words.failure = streamFailure;
        }
    }
    if (commit.file) {
        if (commit.discard)
            commit.discard(*commit.file);
        else
            secureDeleteQuietly(*commit.file);
    }

    if (previous) {
        const ResumeOnce<bool> before = *previous;
        co_await before;
    }
    if (stillWanted && wanted() && deliver)
        deliver(words);
    // Only a piece that types the words keeps the place; otherwise the next one may go now.
    words.turn = {};
    handedOn.resolve(true);
    co_return words;
}

} // namespace quorvel
