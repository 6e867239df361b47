// The ledger's stream-start signal: a release during the start wakes every waiter on the stream's
// token, also when a waiter ends the start from within the signal (which drops the ledger's own
// source), and a release that came before the stream's wait began still ends that wait.
#include "core/DictationLedger.h"

#include "privacy/AuditLogger.h"
#include "speech/audio/AudioRecorder.h"
#include "support/FakeAudioInput.h"
#include "support/VirtualClock.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace quorvel::test {
namespace {

class DictationLedgerTest : public ::testing::Test {
public:
    QTemporaryDir dir;
    VirtualClock clock;
    AuditLogger audit{dir.filePath(QStringLiteral("audit")), &clock};
    AudioRecorder recorder{FakeAudioInput::factory(std::make_shared<FakeAudioInput::Device>()), &clock,
                           &audit,
                           RecordingsFolder::Locations{dir.filePath(QStringLiteral("run")), dir.path()}};
    DictationLedger ledger{recorder};
};

TEST_F(DictationLedgerTest, AReleaseWakesEveryWaiterEvenWhenOneEndsTheStart) {
    ledger.begin(std::nullopt, clock.now());
    // Two waiters on the stream start, each letting go of its registration once woken, as an
    // await does when it resumes; the first to wake ends the start, as the start does.
    std::unique_ptr<CancelRegistration> waiters[2];
    int woken = 0;
    {
        const CancelToken token = ledger.streamStartToken();
        for (auto& waiter : waiters) {
            waiter = token.onCancel([&, self = &waiter] {
                ++woken;
                if (ledger.isStarting()) {
                    EXPECT_TRUE(ledger.endStart());
                }
                self->reset();
            });
        }
    }
    EXPECT_TRUE(ledger.deferRelease());
    EXPECT_EQ(woken, 2);
    EXPECT_FALSE(ledger.isStarting());
}

TEST_F(DictationLedgerTest, AReleaseBeforeTheStreamsWaitEndsThatWaitAtOnce) {
    ledger.begin(std::nullopt, clock.now());
    EXPECT_TRUE(ledger.deferRelease()); // while the microphone opens
    EXPECT_TRUE(ledger.streamStartToken().isCancelled());
    EXPECT_TRUE(ledger.endStart());

    // The next dictation's stream start is its own again.
    ledger.begin(std::nullopt, clock.now());
    EXPECT_FALSE(ledger.streamStartToken().isCancelled());
    EXPECT_FALSE(ledger.endStart());
}

} // namespace
} // namespace quorvel::test
