/*
 * Checks the on-device engine built around a Pocketsphinx recognizer: how a requested language and
 * the current locale pick a locale identifier, when the engine reports itself unavailable, and
 * which error codes recognizer failures become. The locale is injected as a LocaleSource lambda
 * through localeOf, so each engine sees a fixed locale whatever the machine's own. Transcriptions
 * run synchronously: failureOf blocks on the errorOf coroutine with QCoro::waitFor and reduces the
 * outcome to an optional error code, where nothing means text came back. Recordings are written
 * into a temporary folder by the shared speech-sample helpers.
 */
#include "speech/engines/AppleSpeechEngine.h"
#include "SpeechSamples.h"
#include "platform/speech/PocketsphinxRecognizer.h"
#include "speech/engines/TranscriptionError.h"

#include <QCoro/QCoroTask>
#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace quorvel;
using namespace quorvel::test;
using Code = TranscriptionError::Code;

namespace {

// The lambda captures the pointer, not a copy of the text, so `name` must outlive the engine; the
// string literals passed here do.
AppleSpeechEngine::LocaleSource localeOf(const char* name) {
    return [name] { return QLocale(QString::fromLatin1(name)); };
}

/// The error a transcription ended with, or nothing when it gave text. (QCoro::waitFor does not
/// hand exceptions on, so they are caught inside a coroutine.)
QCoro::Task<std::optional<TranscriptionError>> errorOf(AppleSpeechEngine& engine, QString path,
                                                       std::optional<QString> language) {
    try {
        // The empty braces pass a default-constructed third argument; only whether this throws
        // matters, and the text is discarded.
        co_await engine.transcribe(path, language, {});
    } catch (const TranscriptionError& error) {
        co_return error;
    }
    co_return std::nullopt;
}

std::optional<Code> failureOf(AppleSpeechEngine& engine, const QString& path,
                              std::optional<QString> language = {}) {
    // Blocks until the coroutine finishes; only the error's code is kept, so a test that needs the
    // message calls errorOf directly, as the corrupt-file case does.
    const auto error = QCoro::waitFor(errorOf(engine, path, language));
    return error ? std::optional<Code>(error->code()) : std::nullopt;
}

} // namespace

// Traces localeIdentifier: no language, "auto", an unknown code and a wrongly cased "EN" all give
// the current locale's identifier (de_DE becomes "de-DE"); a known bare code maps to one fixed
// region, e.g. "pt" to "pt-BR"; the C locale falls back to "en-US".
TEST(AppleSpeechEngineTest, TheLanguagePicksTheLocaleAndEverythingElseFallsBackToTheCurrentOne) {
    const QLocale german(QStringLiteral("de_DE"));
    struct Case {
        std::optional<QString> language;
        QLocale current;
        const char* expected;
    };
    const Case cases[] = {
        {std::nullopt, german, "de-DE"},
        {QStringLiteral("auto"), german, "de-DE"},
        {QStringLiteral("xx"), german, "de-DE"},
        {QStringLiteral("EN"), german, "de-DE"}, // codes are matched exactly
        {QStringLiteral("pt"), german, "pt-BR"},
        {QStringLiteral("zh"), german, "zh-CN"},
        {QStringLiteral("en"), german, "en-US"},
        {std::nullopt, QLocale::c(), "en-US"},
        {std::nullopt, QLocale(QStringLiteral("en_GB")), "en-GB"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(AppleSpeechEngine::localeIdentifier(c.language, c.current), QString::fromLatin1(c.expected))
            << c.language.value_or(QStringLiteral("<none>")).toStdString() << " in "
            << c.current.name().toStdString();
    }
    // The count is pinned at nine, so adding or dropping a supported locale shows up here.
    EXPECT_EQ(AppleSpeechEngine::localeIdentifiers().size(), 9u);
}

TEST(AppleSpeechEngineTest, ALocaleOrModelThatCannotServeMakesTheEngineUnavailable) {
    QTemporaryDir folder;
    QString error;
    // Speech synthesized from the sentence at rate 130; an empty path means generation failed and
    // `error` says why.
    const QString speech =
        writeSpokenRecording(folder.path(), QStringLiteral("order"),
                             QStringLiteral("I would like to order a large pizza with cheese."), 130, &error);
    ASSERT_FALSE(speech.isEmpty()) << error.toStdString();

    // The C locale reads as English, which the default model serves.
    AppleSpeechEngine english(std::make_shared<PocketsphinxRecognizer>(), localeOf("C"));
    EXPECT_TRUE(english.isAvailable());

    // de_DE has no installed model, so the engine is unavailable and an unset language fails with
    // engineUnavailable; an explicit "fr" fails the same way.
    AppleSpeechEngine german(std::make_shared<PocketsphinxRecognizer>(), localeOf("de_DE"));
    EXPECT_FALSE(german.isAvailable());
    EXPECT_EQ(failureOf(german, speech), Code::engineUnavailable);
    EXPECT_EQ(failureOf(german, speech, QStringLiteral("fr")), Code::engineUnavailable);
    // Asking for English explicitly is served whatever the user's locale.
    EXPECT_EQ(failureOf(german, speech, QStringLiteral("en")), std::nullopt);

    // A model folder that does not exist makes the engine unavailable even though its locale is
    // English.
    AppleSpeechEngine noModel(std::make_shared<PocketsphinxRecognizer>(QDir(folder.path()).filePath("none")),
                              localeOf("en_US"));
    EXPECT_FALSE(noModel.isAvailable());
    EXPECT_EQ(failureOf(noModel, speech), Code::engineUnavailable);
}

TEST(AppleSpeechEngineTest, RecognizerFailuresMapToTheEngineErrors) {
    QTemporaryDir folder;
    QString error;
    const QString silence = writeSilentRecording(folder.path(), QStringLiteral("silence"), 2.0, &error);
    ASSERT_FALSE(silence.isEmpty()) << error.toStdString();
    // 2048 copies of one byte under an .m4a name, a file the recognizer cannot decode.
    const QString corrupt = QDir(folder.path()).filePath(QStringLiteral("corrupt.m4a"));
    {
        QFile file(corrupt);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(2048, '\x13'));
    }
    AppleSpeechEngine engine(std::make_shared<PocketsphinxRecognizer>(), localeOf("en_US"));
    // No words in the recording is an empty transcript, not a failure.
    EXPECT_EQ(failureOf(engine, silence), std::nullopt);
    // errorOf is used here rather than failureOf so the message can be checked as well as the
    // code.
    const auto corruptError = QCoro::waitFor(errorOf(engine, corrupt, std::nullopt));
    ASSERT_TRUE(corruptError.has_value());
    // An unreadable file surfaces as networkError with the "cannot be read" prefix; a missing file
    // gives the same code.
    EXPECT_EQ(corruptError->code(), Code::networkError);
    EXPECT_TRUE(
        corruptError->message().startsWith(QStringLiteral("Network error: The audio file cannot be read: ")))
        << corruptError->message().toStdString();
    EXPECT_EQ(failureOf(engine, QDir(folder.path()).filePath(QStringLiteral("missing.m4a"))),
              Code::networkError);
}
