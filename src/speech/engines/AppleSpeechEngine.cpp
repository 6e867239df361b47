/*
 * Wraps a platform speech recognizer as a transcription engine. It turns a language code into a
 * locale identifier and maps recognizer failures to transcription errors. localeIdentifier
 * resolves a code through the fixed table or falls back to the current locale, and chosenLocale
 * feeds it either the call's language or the user's chosen one. isAvailable and unavailableMessage
 * only query the recognizer about that locale. transcribe repeats the same checks before handing
 * the file to the recognizer and translating its error codes.
 */
#include "speech/engines/AppleSpeechEngine.h"

#include "platform/speech/SpeechRecognizer.h"
#include "platform/speech/SpeechRecognizerError.h"
#include "speech/engines/TranscriptionError.h"

namespace quorvel {

const std::map<QString, QString>& AppleSpeechEngine::localeIdentifiers() {
    // Built once on first use and returned by reference, so the find and end calls in
    // localeIdentifier compare iterators of the same map.
    static const std::map<QString, QString> table{
        {QStringLiteral("en"), QStringLiteral("en-US")}, {QStringLiteral("es"), QStringLiteral("es-ES")},
        {QStringLiteral("fr"), QStringLiteral("fr-FR")}, {QStringLiteral("de"), QStringLiteral("de-DE")},
        {QStringLiteral("it"), QStringLiteral("it-IT")}, {QStringLiteral("pt"), QStringLiteral("pt-BR")},
        {QStringLiteral("ja"), QStringLiteral("ja-JP")}, {QStringLiteral("zh"), QStringLiteral("zh-CN")},
        {QStringLiteral("ko"), QStringLiteral("ko-KR")},
    };
    return table;
}

QString AppleSpeechEngine::localeIdentifier(const std::optional<QString>& language,
                                            const QLocale& currentLocale) {
    // "auto" is treated like no code at all, and a code missing from the table (say "nl") also
    // falls through to the current locale.
    if (language && *language != QLatin1String("auto")) {
        const auto found = localeIdentifiers().find(*language);
        if (found != localeIdentifiers().end())
            return found->second;
    }
    // A session without a configured locale runs in "C" (QLocale names POSIX so too): the
    // messages and the keyboard are English, and so is the speech.
    const QString name = currentLocale.name();
    if (name == QLatin1String("C") || name == QLatin1String("POSIX"))
        return QStringLiteral("en-US");
    // QLocale names use underscores; they are turned into the dash form of the table's
    // identifiers, so "de_AT" becomes "de-AT".
    return QString(name).replace(QLatin1Char('_'), QLatin1Char('-'));
}

QString AppleSpeechEngine::missingModelMessage(const QString& localeIdentifier) {
    // Puts the identifier back into QLocale's underscore form. If QLocale cannot place it, the
    // language is C and the message names the raw identifier instead of, say, "German".
    const QLocale locale(QString(localeIdentifier).replace(QLatin1Char('-'), QLatin1Char('_')));
    const QString name =
        locale.language() == QLocale::C ? localeIdentifier : QLocale::languageToString(locale.language());
    return QStringLiteral("No on-device speech model for %1 is installed.").arg(name);
}

AppleSpeechEngine::AppleSpeechEngine(std::shared_ptr<SpeechRecognizer> recognizer, LocaleSource currentLocale,
                                     LanguageSource chosenLanguage)
    : m_recognizer(std::move(recognizer))
    , m_currentLocale(currentLocale ? std::move(currentLocale)
                                    : LocaleSource([] { return QLocale::system(); }))
    , m_chosenLanguage(std::move(chosenLanguage)) {}

AppleSpeechEngine::~AppleSpeechEngine() = default;

QString AppleSpeechEngine::chosenLocale(const std::optional<QString>& language) const {
    // A language given by the call wins over the user's choice, even "auto", which then resolves
    // to the current locale rather than to the chosen language.
    if (language)
        return localeIdentifier(language, m_currentLocale());
    return localeIdentifier(m_chosenLanguage ? m_chosenLanguage() : std::nullopt, m_currentLocale());
}

bool AppleSpeechEngine::isAvailable() const {
    // The locale is worked out afresh on each call, because both sources are read at call time and
    // may change between calls.
    return m_recognizer->isAvailable() && m_recognizer->supportsLocale(chosenLocale(std::nullopt));
}

QString AppleSpeechEngine::unavailableMessage() const {
    const QString locale = chosenLocale(std::nullopt);
    // Empty both when the recognizer itself is unavailable and when the locale is served; only an
    // unsupported locale on a working recognizer gets a message.
    if (!m_recognizer->isAvailable() || m_recognizer->supportsLocale(locale))
        return QString();
    return missingModelMessage(locale);
}

QCoro::Task<QString> AppleSpeechEngine::transcribe(QString audioFilePath, std::optional<QString> language,
                                                   CancelToken cancel) {
    // Resolved once, so the checks and the error mapping below all name the same locale.
    const QString locale = chosenLocale(language);
    if (!m_recognizer->isAvailable())
        throw TranscriptionError::engineUnavailable();
    if (!m_recognizer->supportsLocale(locale))
        throw TranscriptionError::engineUnavailable(missingModelMessage(locale));

    // Keeps the recognizer alive while its work runs, whatever happens to the engine meanwhile.
    const std::shared_ptr<SpeechRecognizer> recognizer = m_recognizer;
    try {
        QString text =
            co_await recognizer->recognizeFile(std::move(audioFilePath), locale, std::move(cancel));
        co_return text;
    } catch (const SpeechRecognizerError& error) {
        // modelUnavailable gives the plain unavailable error, unsupportedLocale the message naming
        // the language, and noSpeech an empty transcript; unreadableAudio breaks out to the error
        // below.
        switch (error.code()) {
        case SpeechRecognizerError::Code::modelUnavailable:
            throw TranscriptionError::engineUnavailable();
        case SpeechRecognizerError::Code::unsupportedLocale:
            throw TranscriptionError::engineUnavailable(missingModelMessage(locale));
        case SpeechRecognizerError::Code::noSpeech:
            // Silence or noise: nothing was said, which is no failure of the engine.
            co_return QString();
        case SpeechRecognizerError::Code::unreadableAudio:
            break;
        }
        // Any code that leaves the switch ends here, carrying the recognizer's own message.
        throw TranscriptionError::networkError(error.message());
    }
}

} // namespace quorvel
