/*
 * Holds the scratchpad text and an unsaved flag. edit schedules at most one delayed write at a
 * time through the injected schedule callback. Only flush hands the text to the store callback,
 * and clear calls it at once.
 */
#include "ui/dashboard/ScratchpadModel.h"

namespace quorvel {

ScratchpadModel::ScratchpadModel(QString text, Schedule schedule, std::function<void(const QString&)> store)
    : m_text(std::move(text))
    , m_schedule(std::move(schedule))
    , m_store(std::move(store)) {}

void ScratchpadModel::edit(const QString& text) {
    if (text == m_text)
        return;
    m_text = text;
    m_unsaved = true;
    // While a write is pending, more edits only change the text, and that write stores the latest
    // one; three keystrokes within 500 ms cause a single store.
    if (m_writeScheduled)
        return;
    m_writeScheduled = true;
    m_schedule(saveDelay, [this] {
        m_writeScheduled = false;
        flush();
    });
}

void ScratchpadModel::replaceFromStore(const QString& text) {
    m_text = text;
    // A write still pending later finds nothing unsaved and stores nothing.
    m_unsaved = false;
}

void ScratchpadModel::clear() {
    m_text.clear();
    m_unsaved = true;
    flush();
}

void ScratchpadModel::flush() {
    if (!m_unsaved)
        return;
    m_unsaved = false;
    m_store(m_text);
}

qsizetype ScratchpadModel::wordCount(const QString& text) {
    qsizetype count = 0;
    bool inWord = false;
    // Example: " a  b\n" counts 2, because runs of blanks only end a word.
    for (const QChar c : text) {
        // QChar::isSpace is Unicode White_Space: spaces, tabs, line breaks, U+0085, no-break spaces.
        if (c.isSpace()) {
            inWord = false;
        } else if (!inWord) {
            inWord = true;
            ++count;
        }
    }
    return count;
}

QString ScratchpadModel::wordCountText(qsizetype count) {
    return QStringLiteral("%1 words").arg(count);
}

} // namespace quorvel
