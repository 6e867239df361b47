#pragma once

#include <QString>

#include <chrono>
#include <functional>

namespace quorvel {

/// The scratchpad's rules: its word count, when its buttons work, and how typing reaches the
/// settings without writing the file at every key press.
///
/// Saving: an edit marks the text unsaved and, unless a write is already scheduled, schedules
/// one `saveDelay` later, so the settings are written at most every half second while the user
/// types; `flush()` writes an unsaved text at once (the page calls it when it goes away, the
/// program at quit). `store` receives the text to write.
class ScratchpadModel {
public:
    using Schedule = std::function<void(std::chrono::milliseconds, std::function<void()>)>;
    static constexpr std::chrono::milliseconds saveDelay{500};

    ScratchpadModel(QString text, Schedule schedule, std::function<void(const QString&)> store);

    const QString& text() const { return m_text; }
    /// The user changed the text.
    void edit(const QString& text);
    /// The settings changed from elsewhere: take their text (an unsaved edit is dropped).
    void replaceFromStore(const QString& text);
    /// Clear: the empty text, written at once.
    void clear();
    /// Writes an unsaved text now.
    void flush();
    bool hasUnsavedText() const { return m_unsaved; }

    /// The non-empty pieces between runs of Unicode white space (no-break spaces included).
    static qsizetype wordCount(const QString& text);
    qsizetype wordCount() const { return wordCount(m_text); }
    /// "<count> words" (also for 1).
    static QString wordCountText(qsizetype count);
    /// Copy and Clear work while the text has any character; blanks count.
    bool canCopyOrClear() const { return !m_text.isEmpty(); }

private:
    QString m_text;
    Schedule m_schedule;
    std::function<void(const QString&)> m_store;
    bool m_unsaved = false;
    bool m_writeScheduled = false;
};

} // namespace quorvel
