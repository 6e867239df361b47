#pragma once

#include "support/FakeAnswer.h"

#include <functional>

namespace quorvel::test {

/// The script of one method and path of FakeCloud. By default it answers 200 with an empty body.
///
///     cloud.route("POST", "/v1/chat/completions").answer(FakeAnswer::json(200, reply));
///     cloud.route("POST", "/auth/refresh").answers({FakeAnswer::status(500), FakeAnswer::json(200,
///     tokens)}); cloud.route("POST", "/echo").handle([](const RecordedRequest& r) { return
///     FakeAnswer::status(200, r.body); });
class FakeRoute {
public:
    /// Every call gets `answer`.
    FakeRoute& answer(FakeAnswer answer);
    /// The n-th call gets the n-th answer; once they are used up the last one repeats.
    FakeRoute& answers(QList<FakeAnswer> sequence);
    /// Every call gets what `handler` returns for its request.
    FakeRoute& handle(std::function<FakeAnswer(const RecordedRequest&)> handler);

    /// How many requests this route has answered (or begun to).
    int hits() const { return m_hits; }

    /// Picks the answer for the next call (used by FakeCloud).
    FakeAnswer next(const RecordedRequest& request);

private:
    QList<FakeAnswer> m_sequence{FakeAnswer::status(200)};
    std::function<FakeAnswer(const RecordedRequest&)> m_handler;
    int m_hits = 0;
};

} // namespace quorvel::test
