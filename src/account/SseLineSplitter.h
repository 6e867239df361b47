#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>

#include <optional>

namespace quorvel {

/// Splits a streamed body into lines as its bytes arrive, at "\n", "\r\n" and a lone "\r" (the
/// breaks are not part of a line). An unfinished line is kept until its break arrives or the body
/// ends, so a line split across two network reads comes out once, whole; a "\r" at the end of one
/// read and a "\n" at the start of the next are one break.
///
///     SseLineSplitter splitter;
///     for (const QByteArray& line : splitter.push(chunk)) ...   // as each read arrives
///     if (auto last = splitter.finish()) ...                    // at the end of the body
///
/// Each byte is looked at once, so a long line arriving in many reads costs no more than one
/// read. Plain data, any thread.
class SseLineSplitter {
public:
    /// Takes the next bytes of the body; returns the lines they completed, in order.
    QList<QByteArray> push(QByteArrayView bytes);
    /// The end of the body: the unfinished last line, if it holds anything. The splitter is
    /// empty afterwards.
    std::optional<QByteArray> finish();

    /// Bytes of the unfinished line held so far.
    qsizetype pendingSize() const { return m_pending.size(); }

private:
    QByteArray m_pending;
    /// The last byte seen was "\r": a "\n" right after it belongs to the same break.
    bool m_afterCarriageReturn = false;
};

} // namespace quorvel
