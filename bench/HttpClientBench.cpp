// Round trips of the shared HTTP client to a local server (FakeCloud on loopback, answering at
// once): a small JSON POST and a 60 kB upload. Measures what the client adds, Nagle's algorithm
// and delayed acknowledgements included.
#include "SpinUntil.h"
#include "platform/net/HttpClient.h"
#include "support/FakeCloud.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QTimer>

#include <benchmark/benchmark.h>

namespace quorvel {
namespace {

using bench::spinUntil;

using namespace quorvel::test;

// Every iteration reuses one client and one body of `bodySize` bytes of 'a' against the same
// route. Only the send and its reply are timed, because the timer starts just before the coroutine
// is created.
void post(benchmark::State& benchState, qsizetype bodySize) {
    FakeCloud cloud;
    cloud.route("POST", "/v1/audio/transcriptions").answer(FakeAnswer::json(200, {{"text", "hello"}}));
    HttpClient client;
    const QByteArray body(bodySize, 'a');
    for (auto _ : benchState) {
        bool done = false;
        bool ok = false;
        QElapsedTimer timer;
        timer.start();
        // The coroutine lambda captures nothing and takes its arguments by value, so they are
        // copied into the coroutine frame and stay alive after this temporary lambda is gone.
        [](HttpClient client, QUrl url, QByteArray body, bool* done, bool* ok) -> QCoro::Task<> {
            try {
                HttpRequest request("POST", url, body);
                request.setHeader("Content-Type", "application/octet-stream");
                // If the send throws, the catch leaves `ok` false but still sets `done`, so the
                // spin below ends at once instead of waiting out its timeout.
                const HttpResponse response = co_await client.send(std::move(request));
                *ok = response.statusCode == 200;
            } catch (...) {
            }
            *done = true;
        }(client, cloud.url("/v1/audio/transcriptions"), body, &done, &ok);
        // A request that does not finish within 10000 ms, or that answers anything but 200, marks
        // the benchmark as failed and ends the loop.
        if (!spinUntil([&] { return done; }, 10000) || !ok) {
            benchState.SkipWithError("the request failed");
            break;
        }
        // The elapsed nanoseconds are converted to seconds; for example, 1500000 ns gives 0.0015
        // s.
        benchState.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
    }
}

void smallPost(benchmark::State& state) {
    post(state, 200);
}
void upload60k(benchmark::State& state) {
    // 60 * 1024 gives a body of 61440 bytes, against 200 for the small post.
    post(state, 60 * 1024);
}

// With UseManualTime, only the times given to SetIterationTime are reported.
BENCHMARK(smallPost)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(50);
BENCHMARK(upload60k)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(50);

} // namespace
} // namespace quorvel

int main(int argc, char** argv) {
    // The QCoreApplication must exist before any benchmark runs, because spinUntil drives its
    // event loop.
    QCoreApplication app(argc, argv);
    ::benchmark::Initialize(&argc, argv);
    ::benchmark::RunSpecifiedBenchmarks();
    ::benchmark::Shutdown();
    return 0;
}
