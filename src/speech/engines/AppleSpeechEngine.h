#pragma once

#include "speech/engines/TranscriptionEngine.h"

#include <QLocale>

#include <functional>
#include <map>
#include <memory>

namespace quorvel {

class SpeechRecognizer;

/// Transcribes a finished recording on this machine; no audio leaves it. The engine of the local
/// preference and of local-only mode, and the fallback of the hybrid preference.
///
///     auto engine = std::make_shared<AppleSpeechEngine>(backends.speechRecognizer);
///     if (engine->isAvailable())
///         text = co_await engine->transcribe(path, std::nullopt, token);
///
/// The language decides the locale: the one a call gives, else the dictation language the user
/// chose (`LanguageSource`). A code of `localeIdentifiers()` gives its locale; no code, "auto" or
/// an unknown one gives the user's current locale, where "C" and "POSIX" count as "en-US". A
/// locale no installed model can serve makes the engine unavailable, with a message that names
/// the language (`unavailableMessage()`).
///
/// Failures (`TranscriptionError`): `engineUnavailable` when no model is installed, or none serves
/// the locale (its message then names the language: "No on-device speech model for German is
/// installed."); `networkError` with the reason when the recording cannot be read or decoded.
/// A recording in which no words were recognised gives the empty transcript. `Cancelled` when `cancel` fires.
/// Main thread; the recognition itself runs on the recognizer's own thread. Calls may overlap; the recognizer
/// serves them one after another.
class AppleSpeechEngine final : public TranscriptionEngine {
public:
    using LocaleSource = std::function<QLocale()>;
    /// The dictation language the user chose ("en", "de", "auto"...), read at each call; nothing
    /// means automatic.
    using LanguageSource = std::function<std::optional<QString>()>;

    /// Language code to locale identifier: "en" "en-US", "es" "es-ES", "fr" "fr-FR",
    /// "de" "de-DE", "it" "it-IT", "pt" "pt-BR", "ja" "ja-JP", "zh" "zh-CN", "ko" "ko-KR".
    static const std::map<QString, QString>& localeIdentifiers();

    /// The locale identifier ("en-US") for `language`, given the user's `currentLocale`.
    static QString localeIdentifier(const std::optional<QString>& language, const QLocale& currentLocale);

    /// "No on-device speech model for German is installed.", naming the language of
    /// `localeIdentifier` in English.
    static QString missingModelMessage(const QString& localeIdentifier);

    /// Recognizes with `recognizer` (not null; the session's comes from `PlatformBackends`).
    /// `currentLocale` defaults to the system's locale, `chosenLanguage` to automatic.
    explicit AppleSpeechEngine(std::shared_ptr<SpeechRecognizer> recognizer, LocaleSource currentLocale = {},
                               LanguageSource chosenLanguage = {});
    ~AppleSpeechEngine() override;

    /// True when a model is installed and serves the chosen language.
    bool isAvailable() const override;
    /// Why the chosen language cannot be recognised on this computer: the missing-model message
    /// when models are installed but none serves it; empty otherwise (also when no model is
    /// installed at all, which the model check reports).
    QString unavailableMessage() const override;
    QCoro::Task<QString> transcribe(QString audioFilePath, std::optional<QString> language,
                                    CancelToken cancel) override;

private:
    QString chosenLocale(const std::optional<QString>& language) const;

    std::shared_ptr<SpeechRecognizer> m_recognizer;
    LocaleSource m_currentLocale;
    LanguageSource m_chosenLanguage;
};

} // namespace quorvel
