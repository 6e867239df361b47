#pragma once

#include <QString>
#include <QStringList>

namespace quorvel::test {

/// Speech recordings made at test time: espeak-ng speaks a text, and the result is written as an
/// AAC ".m4a" at 48 kHz mono, the shape of the recorder's files, with half a second noise before and after.
/// Each returns the file's path, or an empty text with the reason in `error`.
QString writeSpokenRecording(const QString& folder, const QString& name, const QString& text,
                             int wordsPerMinute = 130, QString* error = nullptr);
/// `seconds` of digital silence (between the same faint noise) as an ".m4a" like the above.
QString writeSilentRecording(const QString& folder, const QString& name, double seconds,
                             QString* error = nullptr);
/// Length of the audio in a file, in seconds (0 when it does not decode).
double recordingSeconds(const QString& path);

/// The words of `text`, lower-cased, without punctuation.
QStringList normalizedWords(const QString& text);
/// Word-level edit distance of `hypothesis` to `reference` over the reference's word count.
double wordErrorRate(const QString& reference, const QString& hypothesis);
/// How many of `keyWords` occur among the words of `text`.
int keyWordHits(const QString& text, const QStringList& keyWords);

} // namespace quorvel::test
