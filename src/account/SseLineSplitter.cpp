/*
 * Splits streamed bytes into lines: push emits the held partial line plus each scanned slice at
 * every break and keeps the tail, and finish hands that tail out at the end.
 */
#include "account/SseLineSplitter.h"

namespace quorvel {

QList<QByteArray> SseLineSplitter::push(QByteArrayView bytes) {
    QList<QByteArray> lines;
    qsizetype start = 0;
    const qsizetype size = bytes.size();
    // A "\n" opening this chunk completes a "\r" that ended the previous chunk, so it is skipped
    // rather than producing an empty line; "a\r" then "\nb" gives only "a".
    if (m_afterCarriageReturn && size > 0) {
        m_afterCarriageReturn = false;
        if (bytes.at(0) == '\n')
            start = 1;
    }
    qsizetype position = start;
    while (position < size) {
        const char byte = bytes.at(position);
        if (byte != '\n' && byte != '\r') {
            ++position;
            continue;
        }
        m_pending.append(bytes.sliced(start, position - start));
        lines.append(std::exchange(m_pending, {}));
        ++position;
        if (byte == '\r') {
            if (position < size) {
                if (bytes.at(position) == '\n')
                    ++position;
            } else {
                // The "\r" was this chunk's last byte, so whether a "\n" follows can only be known
                // on the next push.
                m_afterCarriageReturn = true;
            }
        }
        start = position;
    }
    m_pending.append(bytes.sliced(start, size - start));
    return lines;
}

std::optional<QByteArray> SseLineSplitter::finish() {
    m_afterCarriageReturn = false;
    if (m_pending.isEmpty())
        return std::nullopt;
    return std::exchange(m_pending, {});
}

} // namespace quorvel
