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
/// The language decides the locale: a code of `localeIdentifiers()` gives its locale; no code,
/// "auto" or an unknown one gives the user's current locale, where "C" and "POSIX" count as
/// "en-US". A locale the recognizer's model cannot serve makes the engine unavailable.
///
/// Failures (`TranscriptionError`): `engineUnavailable` when the model is missing or cannot serve
/// the locale; `invalidResponse` when no words were recognised; `networkError` with the reason
/// when the recording cannot be read or decoded. `Cancelled` when `cancel` fires. Main thread;
/// the recognition itself runs on the recognizer's own thread. Calls may overlap; the recognizer
/// serves them one after another.
class AppleSpeechEngine final : public TranscriptionEngine {
public:
    using LocaleSource = std::function<QLocale()>;

    /// Language code to locale identifier: "en" "en-US", "es" "es-ES", "fr" "fr-FR",
    /// "de" "de-DE", "it" "it-IT", "pt" "pt-BR", "ja" "ja-JP", "zh" "zh-CN", "ko" "ko-KR".
    static const std::map<QString, QString>& localeIdentifiers();

    /// The locale identifier ("en-US") for `language`, given the user's `currentLocale`.
    static QString localeIdentifier(const std::optional<QString>& language, const QLocale& currentLocale);

    /// Recognizes with `recognizer` (not null; the session's comes from `PlatformBackends`).
    /// `currentLocale` defaults to the system's locale, read at each call.
    explicit AppleSpeechEngine(std::shared_ptr<SpeechRecognizer> recognizer, LocaleSource currentLocale = {});
    ~AppleSpeechEngine() override;

    /// True when the model is installed and serves the current locale.
    bool isAvailable() const override;
    QCoro::Task<QString> transcribe(QString audioFilePath, std::optional<QString> language,
                                    CancelToken cancel) override;

private:
    std::shared_ptr<SpeechRecognizer> m_recognizer;
    LocaleSource m_currentLocale;
};

} // namespace quorvel
