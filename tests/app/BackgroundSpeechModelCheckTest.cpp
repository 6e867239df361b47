#include "app/BackgroundSpeechModelCheck.h"

#include <QElapsedTimer>
#include <QTest>
#include <QThread>

#include <atomic>

#include <gtest/gtest.h>

namespace quorvel::test {
namespace {

/// A model check as slow as the real trial load.
class SlowCheck final : public SpeechModelCheck {
public:
    explicit SlowCheck(std::atomic<int>& calls)
        : m_calls(calls) {}
    bool modelLoads() override {
        ++m_calls;
        QThread::msleep(300);
        return true;
    }

private:
    std::atomic<int>& m_calls;
};

TEST(BackgroundSpeechModelCheckTest, AnswersAtOnceAndReportsTheResultWhenReady) {
    std::atomic<int> calls = 0;
    BackgroundSpeechModelCheck check(std::make_unique<SlowCheck>(calls));
    QList<bool> answers;
    check.setAnswered([&](bool loads) { answers << loads; });

    QElapsedTimer timer;
    timer.start();
    EXPECT_FALSE(check.modelLoads());
    EXPECT_FALSE(check.modelLoads()); // one check at a time
    EXPECT_LT(timer.elapsed(), 100);

    ASSERT_TRUE(QTest::qWaitFor([&] { return !answers.isEmpty(); }, 5000));
    EXPECT_EQ(answers, QList<bool>{true});
    EXPECT_TRUE(check.modelLoads());
    EXPECT_EQ(calls.load(), 1); // a model that loaded is not tried again
}

} // namespace
} // namespace quorvel::test
