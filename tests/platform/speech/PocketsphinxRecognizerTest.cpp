/*
 * Tests the Pocketsphinx recognizer end to end on recordings synthesised once per suite. Results
 * are judged by key-word hits rather than exact text, because recognition of synthetic speech
 * varies. The `recognize` coroutine turns each call into an Outcome, catching the recognizer's
 * error and the cancellation so tests compare plain fields. Tests cover overlapping and sequential
 * calls on one recognizer, the error code each unusable input ends with, locale support, a missing
 * or partial model, the model-folder environment variable, cancellation, and destruction with
 * calls pending.
 */
#include "platform/speech/PocketsphinxRecognizer.h"
#include "SpeechSamples.h"
#include "platform/speech/SpeechRecognizerError.h"

#include <QCoro/QCoroTask>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <optional>

using namespace quorvel;
using namespace quorvel::test;
using Code = SpeechRecognizerError::Code;

namespace {

// The key words are picked from each sentence and share none between the two, so a hit shows which
// recording the text came from.
const QString enUS = QStringLiteral("en-US");
const QString reportSentence = QStringLiteral("Please send the report to my manager before Friday.");
const QStringList reportWords = {QStringLiteral("please"), QStringLiteral("send"), QStringLiteral("report"),
                                 QStringLiteral("manager"), QStringLiteral("friday")};
const QString pizzaSentence = QStringLiteral("I would like to order a large pizza with cheese.");
const QStringList pizzaWords = {QStringLiteral("would"), QStringLiteral("order"), QStringLiteral("large"),
                                QStringLiteral("pizza")};

/// Runs a recognition to its end and gives back its text or the error code it ended with.
struct Outcome {
    QString text;
    std::optional<Code> error;
    // Only one of text, error code or the cancelled flag carries the result; the text stays empty
    // when an error or cancellation ended the call.
    bool cancelled = false;
};

// Path and locale are taken by value so the coroutine frame keeps its own copies across the
// suspension; any exception other than these two passes through to the waiter.
QCoro::Task<Outcome> recognize(SpeechRecognizer& recognizer, QString path, QString locale,
                               CancelToken token = {}) {
    Outcome outcome;
    try {
        outcome.text = co_await recognizer.recognizeFile(path, locale, token);
    } catch (const SpeechRecognizerError& e) {
        outcome.error = e.code();
    } catch (const Cancelled&) {
        outcome.cancelled = true;
    }
    co_return outcome;
}

class PocketsphinxRecognizerTest : public ::testing::Test {
protected:
    // The recordings are synthesised once for the whole suite and shared by every test; 130 words
    // per minute is the slow speech the first test names.
    static void SetUpTestSuite() {
        folder = std::make_unique<QTemporaryDir>();
        QString error;
        report = writeSpokenRecording(folder->path(), QStringLiteral("report"), reportSentence, 130, &error);
        ASSERT_FALSE(report.isEmpty()) << error.toStdString();
        pizza = writeSpokenRecording(folder->path(), QStringLiteral("pizza"), pizzaSentence, 130, &error);
        ASSERT_FALSE(pizza.isEmpty()) << error.toStdString();
        silence = writeSilentRecording(folder->path(), QStringLiteral("silence"), 2.0, &error);
        ASSERT_FALSE(silence.isEmpty()) << error.toStdString();
    }
    // Resetting deletes the temporary folder with all recordings, including those tests add to it.
    static void TearDownTestSuite() { folder.reset(); }

    static inline std::unique_ptr<QTemporaryDir> folder;
    static inline QString report, pizza, silence;
};

} // namespace

TEST_F(PocketsphinxRecognizerTest, RecognizesSlowSpeechAndServesOverlappingCallsEachWithItsOwnFile) {
    PocketsphinxRecognizer recognizer;
    ASSERT_TRUE(recognizer.isAvailable());

    // Both calls are queued before either runs: the one decoder serves them in turn.
    auto first = recognize(recognizer, report, enUS);
    auto second = recognize(recognizer, pizza, enUS);
    const Outcome reportOutcome = QCoro::waitFor(std::move(first));
    const Outcome pizzaOutcome = QCoro::waitFor(std::move(second));

    ASSERT_FALSE(reportOutcome.error || reportOutcome.cancelled);
    ASSERT_FALSE(pizzaOutcome.error || pizzaOutcome.cancelled);
    // The thresholds are loose on purpose: at least 2 of 5 report words and 2 of 4 pizza words
    // must be recognised. At most one pizza word in the report text, and neither 'manager' nor
    // 'friday' in the pizza text, show that each call decoded its own file.
    EXPECT_GE(keyWordHits(reportOutcome.text, reportWords), 2) << reportOutcome.text.toStdString();
    EXPECT_GE(keyWordHits(pizzaOutcome.text, pizzaWords), 2) << pizzaOutcome.text.toStdString();
    EXPECT_LE(keyWordHits(reportOutcome.text, pizzaWords), 1) << reportOutcome.text.toStdString();
    EXPECT_EQ(keyWordHits(pizzaOutcome.text, {QStringLiteral("manager"), QStringLiteral("friday")}), 0);
}

TEST_F(PocketsphinxRecognizerTest, ARecordingIsRecognisedAlikeWhateverCameBefore) {
    PocketsphinxRecognizer fresh;
    const Outcome alone = QCoro::waitFor(recognize(fresh, report, enUS));
    ASSERT_FALSE(alone.error || alone.cancelled);

    // A second recognizer first decodes silence and the pizza recording, with their results
    // ignored, so any state left by earlier calls would change the report's text, which must match
    // exactly.
    PocketsphinxRecognizer used;
    QCoro::waitFor(recognize(used, silence, enUS));
    QCoro::waitFor(recognize(used, pizza, enUS));
    const Outcome afterOthers = QCoro::waitFor(recognize(used, report, enUS));
    EXPECT_EQ(afterOthers.text, alone.text);
}

TEST_F(PocketsphinxRecognizerTest, FilesThatGiveNoWordsFailWithTheirReason) {
    const QString garbage = QDir(folder->path()).filePath(QStringLiteral("garbage.m4a"));
    {
        QFile file(garbage);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(4096, '\x5a'));
    }
    // The first half of a real recording: the index at the end of the container is missing.
    const QString truncated = QDir(folder->path()).filePath(QStringLiteral("truncated.m4a"));
    {
        QFile source(report);
        ASSERT_TRUE(source.open(QIODevice::ReadOnly));
        QFile target(truncated);
        ASSERT_TRUE(target.open(QIODevice::WriteOnly));
        target.write(source.read(source.size() / 2));
    }
    const QString unreadable = QDir(folder->path()).filePath(QStringLiteral("unreadable.m4a"));
    ASSERT_TRUE(QFile::copy(report, unreadable));
    // Clearing all permissions makes the copy unreadable for ordinary users; root still reads it,
    // so that case is only checked when opening really fails.
    ASSERT_TRUE(QFile::setPermissions(unreadable, QFileDevice::Permissions{}));
    const bool canStillRead = QFile(unreadable).open(QIODevice::ReadOnly); // true for root

    struct Case {
        const char* name;
        QString path;
        Code expected;
    };
    // Files that cannot be decoded end with unreadableAudio, while a file that decodes but holds
    // only noise and zeros ends with noSpeech.
    const Case cases[] = {
        {"missing file", QDir(folder->path()).filePath(QStringLiteral("missing.m4a")), Code::unreadableAudio},
        {"not audio", garbage, Code::unreadableAudio},
        {"truncated container", truncated, Code::unreadableAudio},
        {"silence", silence, Code::noSpeech},
    };
    PocketsphinxRecognizer recognizer;
    for (const Case& c : cases) {
        const Outcome outcome = QCoro::waitFor(recognize(recognizer, c.path, enUS));
        EXPECT_EQ(outcome.error, c.expected) << c.name << ": " << outcome.text.toStdString();
    }
    if (!canStillRead) {
        const Outcome outcome = QCoro::waitFor(recognize(recognizer, unreadable, enUS));
        EXPECT_EQ(outcome.error, Code::unreadableAudio);
    }
    // Failures leave the decoder usable.
    const Outcome after = QCoro::waitFor(recognize(recognizer, pizza, enUS));
    EXPECT_GE(keyWordHits(after.text, pizzaWords), 2) << after.text.toStdString();
}

TEST_F(PocketsphinxRecognizerTest, ServesEnglishOnly) {
    PocketsphinxRecognizer recognizer;
    struct Case {
        const char* locale;
        bool supported;
    };
    // Supported are English with either separator, bare 'en', and the C and POSIX locales; other
    // languages, the empty name and the three-letter 'eng' are refused.
    const Case cases[] = {{"en-US", true}, {"en_US", true},  {"en-GB", true}, {"en", true}, {"C", true},
                          {"POSIX", true}, {"fr-FR", false}, {"de", false},   {"", false},  {"eng", false}};
    for (const Case& c : cases)
        EXPECT_EQ(recognizer.supportsLocale(QString::fromLatin1(c.locale)), c.supported) << c.locale;

    // Even with a readable recording, an unsupported locale ends the call with unsupportedLocale.
    const Outcome outcome = QCoro::waitFor(recognize(recognizer, report, QStringLiteral("fr-FR")));
    EXPECT_EQ(outcome.error, Code::unsupportedLocale);
}

TEST_F(PocketsphinxRecognizerTest, AMissingOrPartialModelMakesTheRecognizerUnavailable) {
    // With a model folder that does not exist, the recognizer reports itself unavailable, and a
    // call on it ends with modelUnavailable.
    PocketsphinxRecognizer missing(QDir(folder->path()).filePath(QStringLiteral("no-model")));
    EXPECT_FALSE(missing.isAvailable());
    EXPECT_EQ(QCoro::waitFor(recognize(missing, report, enUS)).error, Code::modelUnavailable);

    // A partial install: the language model and dictionary are there, the acoustic model is not.
    QDir partial(QDir(folder->path()).filePath(QStringLiteral("partial-model")));
    // The inner folder is created but left empty, so a folder with no model files in it must not
    // count as installed.
    ASSERT_TRUE(partial.mkpath(QStringLiteral("en-us/en-us")));
    for (const char* name : {"en-us/en-us.lm.bin", "en-us/cmudict-en-us.dict"})
        ASSERT_TRUE(
            QFile::copy(PocketsphinxRecognizer::defaultModelFolder() + QLatin1Char('/') + QLatin1String(name),
                        partial.filePath(QLatin1String(name))));
    PocketsphinxRecognizer partialRecognizer(partial.path());
    EXPECT_FALSE(partialRecognizer.isAvailable());
    EXPECT_EQ(QCoro::waitFor(recognize(partialRecognizer, report, enUS)).error, Code::modelUnavailable);
}

TEST_F(PocketsphinxRecognizerTest, TheModelFolderComesFromTheEnvironmentWhenSet) {
    // The previous value is saved so the variable can be put back for later tests in this process.
    const QByteArray saved = qgetenv(PocketsphinxRecognizer::modelFolderVariable);
    qputenv(PocketsphinxRecognizer::modelFolderVariable, "/nowhere/model");
    // A set variable is returned as it is, without checking that the folder exists.
    EXPECT_EQ(PocketsphinxRecognizer::defaultModelFolder(), QStringLiteral("/nowhere/model"));
    qunsetenv(PocketsphinxRecognizer::modelFolderVariable);
    // Unset, the folder falls back to one that holds an en-us directory on this machine.
    EXPECT_TRUE(QFileInfo(PocketsphinxRecognizer::defaultModelFolder() + QStringLiteral("/en-us")).isDir());
    if (!saved.isEmpty())
        qputenv(PocketsphinxRecognizer::modelFolderVariable, saved);
}

TEST_F(PocketsphinxRecognizerTest, CancellingEndsTheCallAtOnceAndStopsTheWorkForTheNextCall) {
    // About 70 s of speech: several seconds of decoding were the work not stopped.
    QString error;
    const QString longRecording =
        writeSpokenRecording(folder->path(), QStringLiteral("long"),
                             QStringList(16, pizzaSentence).join(QLatin1Char(' ')), 130, &error);
    ASSERT_FALSE(longRecording.isEmpty()) << error.toStdString();

    PocketsphinxRecognizer recognizer;
    CancelSource cancelled;
    // A token already cancelled before the call still makes the call end as cancelled.
    cancelled.cancel();
    EXPECT_TRUE(QCoro::waitFor(recognize(recognizer, report, enUS, cancelled.token())).cancelled);

    CancelSource source;
    auto running = recognize(recognizer, longRecording, enUS, source.token());
    // After 300 ms of event-loop time the long decode must still be running, so the cancel below
    // meets work in progress.
    QTest::qWait(300);
    ASSERT_FALSE(running.isReady());
    source.cancel();
    ASSERT_TRUE(running.isReady()); // resumed by the cancellation itself, not by the worker
    EXPECT_TRUE(QCoro::waitFor(std::move(running)).cancelled);

    // The next call must finish within 8 s and give the report's words with no 'pizza', so neither
    // leftover decoding of the long file nor its text reaches it.
    auto next = recognize(recognizer, report, enUS);
    EXPECT_TRUE(QTest::qWaitFor([&] { return next.isReady(); }, 8000));
    const Outcome outcome = QCoro::waitFor(std::move(next));
    EXPECT_GE(keyWordHits(outcome.text, reportWords), 2) << outcome.text.toStdString();
    EXPECT_EQ(keyWordHits(outcome.text, {QStringLiteral("pizza")}), 0);
}

TEST_F(PocketsphinxRecognizerTest, DestroyingTheRecognizerEndsItsCallsAsCancelled) {
    // Both calls are pending when the recognizer is destroyed; each must still resume, as
    // cancelled, after it is gone.
    auto recognizer = std::make_unique<PocketsphinxRecognizer>();
    auto first = recognize(*recognizer, report, enUS);
    auto second = recognize(*recognizer, pizza, enUS);
    recognizer.reset();
    EXPECT_TRUE(QCoro::waitFor(std::move(first)).cancelled);
    EXPECT_TRUE(QCoro::waitFor(std::move(second)).cancelled);
}
