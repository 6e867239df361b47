/*
 * Builds test recordings and scores recognizer output. espeak-ng speaks a text into a temporary
 * WAV, which is read back as 48 kHz mono and passed to writeM4a. That pads both ends with the same
 * half second of seeded noise and encodes AAC in 1024-sample blocks. Silent recordings take the
 * same path with zeros in place of speech. The scoring helpers all work on normalizedWords, so
 * case and punctuation never count.
 */
#include "SpeechSamples.h"

#include "platform/audio/AacFileWriter.h"
#include "platform/audio/AudioFileReader.h"

#include <QDir>
#include <QProcess>
#include <QRegularExpression>

#include <algorithm>
#include <vector>

namespace quorvel::test {

namespace {

constexpr int recorderRate = 48000;

// Half a second of faint noise, as a microphone gives between words (digital zeros would be
// unlike any real recording and upset the recognizer's normalisation).
std::vector<float> roomNoise() {
    // recorderRate / 2 is 24 000 samples, half a second. A fixed-seed linear congruential step
    // makes the noise the same on every run; its top 24 bits over 2^24 give [0, 1), which is
    // shifted and scaled to amplitudes within ±0.002.
    std::vector<float> noise(std::size_t(recorderRate / 2));
    std::uint32_t state = 12345;
    for (float& sample : noise) {
        state = state * 1664525u + 1013904223u;
        sample = (float(state >> 8) / float(1u << 24) - 0.5f) * 0.004f;
    }
    return noise;
}

QString writeM4a(const QString& path, std::vector<float> samples, QString* error) {
    const AudioFormat format{recorderRate, 1};
    const std::vector<float> pause = roomNoise();
    // The same noise goes before and after, making 24 000 + N + 24 000 samples.
    samples.insert(samples.begin(), pause.begin(), pause.end());
    samples.insert(samples.end(), pause.begin(), pause.end());
    try {
        AacFileWriter writer;
        writer.open(path, format);
        constexpr std::size_t block = 1024;
        // Buffers are a fixed 1024 samples with a shorter last one; for example, 50 000 samples
        // give 48 full blocks and one of 848.
        for (std::size_t start = 0; start < samples.size(); start += block) {
            const std::size_t count = std::min(block, samples.size() - start);
            writer.write(
                std::make_shared<AudioBuffer>(format, std::span<const float>(samples.data() + start, count)));
        }
        if (!writer.close()) {
            if (error)
                *error = writer.errorString();
            return {};
        }
    } catch (const AudioFileError& e) {
        if (error)
            *error = QString::fromUtf8(e.what());
        return {};
    }
    return path;
}

} // namespace

QString writeSpokenRecording(const QString& folder, const QString& name, const QString& text,
                             int wordsPerMinute, QString* error) {
    const QString wav = QDir(folder).filePath(name + QStringLiteral(".wav"));
    QProcess espeak;
    espeak.start(QStringLiteral("espeak-ng"),
                 {QStringLiteral("-v"), QStringLiteral("en-us"), QStringLiteral("-s"),
                  QString::number(wordsPerMinute), QStringLiteral("-w"), wav, text});
    // The recording fails on a 60 s timeout, a crash or a non-zero exit of espeak-ng; its standard
    // error is added to the reason.
    if (!espeak.waitForFinished(60000) || espeak.exitStatus() != QProcess::NormalExit ||
        espeak.exitCode() != 0) {
        if (error)
            *error = QStringLiteral("espeak-ng failed: ") + espeak.errorString() +
                     QString::fromLocal8Bit(espeak.readAllStandardError());
        return {};
    }
    QString readError;
    auto audio = AudioFileReader::readMono(wav, recorderRate, &readError);
    QFile::remove(wav);
    if (!audio) {
        if (error)
            *error = readError;
        return {};
    }
    return writeM4a(QDir(folder).filePath(name + QStringLiteral(".m4a")), std::move(audio->samples), error);
}

QString writeSilentRecording(const QString& folder, const QString& name, double seconds, QString* error) {
    // 2.0 s gives 96 000 zero samples, so with the noise the finished file holds 3 s.
    return writeM4a(QDir(folder).filePath(name + QStringLiteral(".m4a")),
                    std::vector<float>(std::size_t(seconds * recorderRate), 0.0f), error);
}

double recordingSeconds(const QString& path) {
    const auto audio = AudioFileReader::read(path);
    // Length is frames over sample rate; a file that does not decode, or has a zero rate, gives 0.
    return audio && audio->format.sampleRate > 0 ? double(audio->frameCount()) / audio->format.sampleRate
                                                 : 0.0;
}

QStringList normalizedWords(const QString& text) {
    static const QRegularExpression notWord(QStringLiteral("[^a-z0-9' ]"));
    // Anything outside lower-case a to z, digits, apostrophe and space becomes a space, so
    // 'Friday.' gives 'friday' and a non-ASCII letter splits its word.
    return text.toLower().replace(notWord, QStringLiteral(" ")).split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

double wordErrorRate(const QString& reference, const QString& hypothesis) {
    const QStringList ref = normalizedWords(reference);
    const QStringList hyp = normalizedWords(hypothesis);
    if (ref.isEmpty())
        return hyp.isEmpty() ? 0.0 : 1.0;
    // Computes word-level Levenshtein distance in two rolling rows: `previous` starts as 0..m, the
    // cost of inserting the first j hypothesis words, and each row i starts at i deletions.
    std::vector<int> previous(std::size_t(hyp.size()) + 1);
    std::vector<int> current(previous.size());
    for (std::size_t j = 0; j < previous.size(); ++j)
        previous[j] = int(j);
    for (qsizetype i = 1; i <= ref.size(); ++i) {
        current[0] = int(i);
        for (qsizetype j = 1; j <= hyp.size(); ++j) {
            const int substitution = previous[std::size_t(j - 1)] + (ref[i - 1] == hyp[j - 1] ? 0 : 1);
            current[std::size_t(j)] =
                std::min({previous[std::size_t(j)] + 1, current[std::size_t(j - 1)] + 1, substitution});
        }
        std::swap(previous, current);
    }
    // After the last swap `previous` holds the final row; for example, reference 'send the report'
    // against 'send report' is distance 1, rate 1/3. The rate exceeds 1 when the hypothesis is
    // much longer.
    return double(previous.back()) / double(ref.size());
}

int keyWordHits(const QString& text, const QStringList& keyWords) {
    const QStringList words = normalizedWords(text);
    // Each key word counts once however often it occurs; keys are lower-cased but not stripped of
    // punctuation.
    return int(std::count_if(keyWords.begin(), keyWords.end(),
                             [&](const QString& key) { return words.contains(key.toLower()); }));
}

} // namespace quorvel::test
