// Runs with LANG=de_DE.UTF-8 (see CMakeLists.txt): a German desktop, whose user may dictate in
// English, the language of the one model Debian installs.
#include "SpeechSamples.h"
#include "platform/speech/PocketsphinxRecognizer.h"
#include "speech/engines/AppleSpeechEngine.h"
#include "speech/engines/TranscriptionError.h"
#include "speech/engines/TranscriptionManager.h"
#include "speech/engines/WhisperCloudEngine.h"

#include <QCoro/QCoroTask>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace quorvel;
using namespace quorvel::test;

namespace {

// The dictated sentence and five of its words; a transcript passes when at least two are found, so
// recognition need not be exact.
const QString sentence = QStringLiteral("Please send the report to my manager before Friday.");
const QStringList words = {QStringLiteral("please"), QStringLiteral("send"), QStringLiteral("report"),
                           QStringLiteral("manager"), QStringLiteral("friday")};

// Keeps a transcription's text and error side by side, so a test can check both after one blocking
// wait.
struct Outcome {
    QString text;
    std::optional<TranscriptionError> error;
};

// An engine's or the manager's transcription of `path`, its error kept.
template <typename Transcriber> QCoro::Task<Outcome> run(Transcriber& transcriber, QString path) {
    // Text stays empty when an error is caught; the language argument is always unset, so the
    // engine's LanguageSource decides.
    Outcome outcome;
    try {
        outcome.text = co_await transcriber.transcribe(path, std::nullopt, {});
    } catch (const TranscriptionError& error) {
        outcome.error = error;
    }
    co_return outcome;
}

// A LanguageSource that always answers the given choice; the lambda holds its own copy of the
// optional.
AppleSpeechEngine::LanguageSource chosen(std::optional<QString> language) {
    return [language] { return language; };
}

class OnDeviceLanguage : public ::testing::Test {
protected:
    // Synthesizes the recording once for the whole suite; the static folder keeps the file for
    // every test, and TearDownTestSuite deletes it.
    static void SetUpTestSuite() {
        folder = std::make_unique<QTemporaryDir>();
        QString error;
        speech = writeSpokenRecording(folder->path(), QStringLiteral("report"), sentence, 130, &error);
        ASSERT_FALSE(speech.isEmpty()) << error.toStdString();
    }
    static void TearDownTestSuite() { folder.reset(); }

    static inline std::unique_ptr<QTemporaryDir> folder;
    static inline QString speech;
};

TEST_F(OnDeviceLanguage, TheChosenLanguageDecidesNotTheDesktopLocale) {
    // Guards the premise: the desktop locale must be German for "auto" to mean German.
    ASSERT_EQ(QLocale::system().name(), QStringLiteral("de_DE")) << "the test runs under LANG=de_DE.UTF-8";
    auto recognizer = std::make_shared<PocketsphinxRecognizer>();

    // English chosen (as an unset choice reads): the installed English model serves it.
    AppleSpeechEngine english(recognizer, {}, chosen(QStringLiteral("en")));
    EXPECT_TRUE(english.isAvailable());
    EXPECT_TRUE(english.unavailableMessage().isEmpty());
    const Outcome typed = QCoro::waitFor(run(english, speech));
    ASSERT_FALSE(typed.error.has_value()) << typed.error->message().toStdString();
    EXPECT_GE(keyWordHits(typed.text, words), 2) << typed.text.toStdString();

    // Automatic follows the desktop: German, for which no model is installed; so does a choice
    // of German. Both say which language is missing, before and during a dictation.
    const QString missing = QStringLiteral("No on-device speech model for German is installed.");
    // "auto" and "de" both resolve to German here, so each must give the same missing-model
    // message.
    for (const QString& language : {QStringLiteral("auto"), QStringLiteral("de")}) {
        SCOPED_TRACE(language.toStdString());
        auto engine = std::make_shared<AppleSpeechEngine>(recognizer, AppleSpeechEngine::LocaleSource(),
                                                          chosen(language));
        EXPECT_FALSE(engine->isAvailable());
        EXPECT_EQ(engine->unavailableMessage(), missing);
        const Outcome direct = QCoro::waitFor(run(*engine, speech));
        ASSERT_TRUE(direct.error.has_value());
        EXPECT_EQ(direct.error->code(), TranscriptionError::Code::engineUnavailable);
        EXPECT_EQ(direct.error->message(), missing);

        // The cloud engine's lambda yields no value; with the local engine preferred, the
        // manager's error must carry the engine's own message unchanged.
        TranscriptionManager manager(std::make_shared<WhisperCloudEngine>(
            []() -> QCoro::Task<std::optional<QString>> { co_return std::nullopt; }, false));
        manager.setLocalEngine(engine);
        manager.setPreferredEngine(TranscriptionEnginePreference::local);
        const Outcome local = QCoro::waitFor(run(manager, speech));
        ASSERT_TRUE(local.error.has_value());
        EXPECT_EQ(local.error->message(), missing);
    }
    // The message names the language of a locale identifier, so "fr-FR" reads as French.
    EXPECT_EQ(AppleSpeechEngine::missingModelMessage(QStringLiteral("fr-FR")),
              QStringLiteral("No on-device speech model for French is installed."));
}

// Links the English model's files under de-de names in a private models folder, so the recognizer
// finds a model for German though none is installed.
TEST_F(OnDeviceLanguage, AModelAddedForTheLanguageIsUsed) {
    // A "de-de" model beside the English one (its files stand in for a German model's).
    const QString source = PocketsphinxRecognizer::defaultModelFolder() + QStringLiteral("/en-us");
    QDir models(QDir(folder->path()).filePath(QStringLiteral("models")));
    ASSERT_TRUE(models.mkpath(QStringLiteral("de-de")));
    ASSERT_TRUE(
        QFile::link(source + QStringLiteral("/en-us"), models.filePath(QStringLiteral("de-de/de-de"))));
    ASSERT_TRUE(QFile::link(source + QStringLiteral("/en-us.lm.bin"),
                            models.filePath(QStringLiteral("de-de/de-de.lm.bin"))));
    ASSERT_TRUE(QFile::link(source + QStringLiteral("/cmudict-en-us.dict"),
                            models.filePath(QStringLiteral("de-de/de.dict"))));
    // This recognizer looks only in the private folder, so any de region is served by de-de while
    // en-US has no model.
    auto recognizer = std::make_shared<PocketsphinxRecognizer>(models.path());
    EXPECT_TRUE(recognizer->supportsLocale(QStringLiteral("de-DE")));
    EXPECT_TRUE(recognizer->supportsLocale(QStringLiteral("de-AT")));
    EXPECT_FALSE(recognizer->supportsLocale(QStringLiteral("en-US")));

    // "auto" on the German desktop picks the de-de model; since its files are English ones, the
    // English sentence is still recognized.
    AppleSpeechEngine automatic(recognizer, {}, chosen(QStringLiteral("auto")));
    EXPECT_TRUE(automatic.isAvailable());
    const Outcome outcome = QCoro::waitFor(run(automatic, speech));
    ASSERT_FALSE(outcome.error.has_value()) << outcome.error->message().toStdString();
    EXPECT_GE(keyWordHits(outcome.text, words), 2) << outcome.text.toStdString();

    // Choosing English now fails, because this recognizer's folder holds no English model.
    AppleSpeechEngine english(recognizer, {}, chosen(QStringLiteral("en")));
    EXPECT_FALSE(english.isAvailable());
    EXPECT_EQ(english.unavailableMessage(),
              QStringLiteral("No on-device speech model for English is installed."));
}

} // namespace
