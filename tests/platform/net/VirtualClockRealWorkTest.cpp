#include "base/OffMainThread.h"
#include "base/Race.h"
#include "platform/net/HttpClient.h"
#include "support/FakeCloud.h"
#include "support/RealWork.h"
#include "support/VirtualClock.h"

#include <QCoro/QCoroTask>
#include <QNetworkAccessManager>
#include <QTest>
#include <QThread>

#include <gtest/gtest.h>

using namespace quorvel;
using namespace quorvel::test;
using namespace std::chrono_literals;

namespace {

// A virtual clock that stands still while real work is under way beside it.
class VirtualClockRealWork : public ::testing::Test {
protected:
    void SetUp() override {
        clock.setRealWork([this] { return realWorkUnderWay(*HttpClient::sharedManager(), cloud); });
    }

    VirtualClock clock;
    FakeCloud cloud{&clock};
};

struct Outcome {
    bool done = false;
    std::optional<HttpResponse> response;
    std::optional<NetworkError> networkError;
};

QCoro::Task<> collect(QCoro::Task<HttpResponse> task, std::shared_ptr<Outcome> into) {
    try {
        into->response = co_await std::move(task);
    } catch (const NetworkError& error) {
        into->networkError = error;
    }
    into->done = true;
}

} // namespace

// One step of virtual time well past a request's time-out, taken at once: the request has not
// even left. An answer on its way comes first, however long the machine takes to carry it; an
// answer FakeCloud holds back on the clock still lets the time-out run out.
TEST_F(VirtualClockRealWork, ATimeOutWaitsForAnswersOnTheirWayButNotForAnswersHeldBack) {
    struct Case {
        QString path;
        FakeAnswer answer;
        bool answered;
    };
    const Case cases[] = {
        {"/now", FakeAnswer::status(200, "now"), true},
        {"/within", FakeAnswer::status(200, "within").after(9s), true},
        {"/past", FakeAnswer::status(200, "past").after(11s), false},
        {"/never", FakeAnswer::silence(), false},
    };
    const HttpClient client(&clock);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        cloud.route("POST", c.path).answer(c.answer);
        HttpRequest request("POST", cloud.url(c.path), "{}");
        request.timeout = 10s;
        auto outcome = std::make_shared<Outcome>();
        QCoro::Task<> sending = collect(client.send(std::move(request)), outcome);

        clock.advance(30s);
        ASSERT_TRUE(QTest::qWaitFor([&] { return outcome->done; }));
        if (c.answered) {
            ASSERT_TRUE(outcome->response);
            EXPECT_EQ(QString::fromUtf8(outcome->response->body), c.path.mid(1));
        } else {
            ASSERT_TRUE(outcome->networkError);
            EXPECT_EQ(outcome->networkError->kind(), NetworkError::Kind::TimedOut);
        }
        // A timed-out request's connection closes; nothing stays held for the next case.
        EXPECT_TRUE(QTest::qWaitFor([&] { return cloud.answersHeldBack() == 0; }));
    }
}

TEST_F(VirtualClockRealWork, ATimeOutWaitsForAPoolThreadAtWork) {
    std::optional<std::optional<int>> outcome;
    auto run = [&]() -> QCoro::Task<> {
        std::function<QCoro::Task<int>(CancelToken)> work = [](CancelToken) {
            // Slow work, as a starved machine makes any.
            return offMainThread<int>([] {
                QThread::msleep(100);
                return 7;
            });
        };
        outcome = co_await race<int>(&clock, 1s, {}, std::move(work));
    };
    QCoro::Task<> running = run();

    clock.advance(5s);
    ASSERT_TRUE(QTest::qWaitFor([&] { return outcome.has_value(); }));
    EXPECT_EQ(*outcome, 7);
}
