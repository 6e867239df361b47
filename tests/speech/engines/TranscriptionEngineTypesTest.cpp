/*
 * Checks the two-way mapping between TranscriptionEnginePreference and its raw text, and the fixed
 * message of every TranscriptionError case. Parsing must accept only the four exact lowercase
 * texts and give no value for anything else. Each error's message() and what() must carry the same
 * text, with text beyond Latin-1 kept in what().
 */
#include "speech/engines/TranscriptionEnginePreference.h"
#include "speech/engines/TranscriptionError.h"

#include <gtest/gtest.h>

using quorvel::TranscriptionEnginePreference;
using quorvel::TranscriptionError;

TEST(TranscriptionEnginePreference, ParsesOnlyTheExactRawTexts) {
    const std::pair<const char*, TranscriptionEnginePreference> exact[] = {
        {"cloud", TranscriptionEnginePreference::cloud},
        {"local", TranscriptionEnginePreference::local},
        {"hybrid", TranscriptionEnginePreference::hybrid},
        {"streaming", TranscriptionEnginePreference::streaming},
    };
    for (const auto& [raw, preference] : exact) {
        EXPECT_EQ(quorvel::transcriptionEnginePreferenceFromRawValue(QString::fromLatin1(raw)), preference)
            << raw;
        // The same loop checks the reverse mapping, so each preference round-trips through its raw
        // text.
        EXPECT_EQ(quorvel::toRawValue(preference), QString::fromLatin1(raw));
    }
    // Changed case, leading or trailing spaces, the empty text and an unknown name all give
    // std::nullopt, so parsing neither trims nor folds case.
    for (const char* raw : {"", "Cloud", "HYBRID", " local", "streaming ", "whisper"})
        EXPECT_EQ(quorvel::transcriptionEnginePreferenceFromRawValue(QString::fromLatin1(raw)), std::nullopt)
            << raw;
}

TEST(TranscriptionError, EachCaseHasItsFixedMessage) {
    const std::pair<TranscriptionError, const char*> cases[] = {
        {TranscriptionError::networkError(QStringLiteral("Connection refused")),
         "Network error: Connection refused"},
        {TranscriptionError::apiError(500, QString()), "API error (500): "},
        {TranscriptionError::apiError(401, QStringLiteral("{\"error\":\"bad key\"}")),
         "API error (401): {\"error\":\"bad key\"}"},
        {TranscriptionError::noAudioFile(), "No audio file found for transcription."},
        {TranscriptionError::apiKeyMissing(), "API key is not configured."},
        {TranscriptionError::invalidResponse(), "Invalid response from transcription service."},
        {TranscriptionError::engineUnavailable(), "Transcription engine is not available."},
        {TranscriptionError::timeout(), "Transcription timed out."},
        {TranscriptionError::upgradeRequired(), "Please update Quorvel to the latest version."},
    };
    for (const auto& [error, message] : cases) {
        EXPECT_EQ(error.message(), QString::fromUtf8(message));
        // what() must match byte for byte, so the C string carries exactly the text of message().
        EXPECT_STREQ(error.what(), message);
    }
}

TEST(TranscriptionError, MessagesKeepTextBeyondLatin1) {
    const TranscriptionError error = TranscriptionError::apiError(400, QStringLiteral("Fehler — ungültig"));
    // what() is read back as UTF-8, so the em dash and umlaut must survive the trip into a C
    // string.
    EXPECT_EQ(QString::fromUtf8(error.what()), QStringLiteral("API error (400): Fehler — ungültig"));
    EXPECT_EQ(error.statusCode(), 400);
    EXPECT_EQ(error.code(), TranscriptionError::Code::apiError);
}
