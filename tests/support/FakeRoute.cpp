/*
 * Scripts one route's answers. When a handler is set it decides each call, otherwise the sequence
 * does, and every call counts a hit.
 */
#include "support/FakeRoute.h"

namespace quorvel::test {

FakeRoute& FakeRoute::answer(FakeAnswer answer) {
    return answers({std::move(answer)});
}

FakeRoute& FakeRoute::answers(QList<FakeAnswer> sequence) {
    m_sequence = sequence.isEmpty() ? QList<FakeAnswer>{FakeAnswer::status(200)} : std::move(sequence);
    m_handler = nullptr;
    m_hits = 0;
    return *this;
}

FakeRoute& FakeRoute::handle(std::function<FakeAnswer(const RecordedRequest&)> handler) {
    m_handler = std::move(handler);
    return *this;
}

FakeAnswer FakeRoute::next(const RecordedRequest& request) {
    const int call = m_hits++;
    if (m_handler)
        return m_handler(request);
    // Calls past the end repeat the last answer, so answers {500, 200} give 500, 200, 200.
    return m_sequence.at(std::min<qsizetype>(call, m_sequence.size() - 1));
}

} // namespace quorvel::test
