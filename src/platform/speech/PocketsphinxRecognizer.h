#pragma once

#include "platform/speech/PocketsphinxModels.h"
#include "platform/speech/SpeechRecognizer.h"

#include <QSet>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

namespace quorvel {

/// SpeechRecognizer over pocketsphinx with the models installed under the model folder, found by
/// their language (`PocketsphinxModels`): the "pocketsphinx-en-us" package's US English model,
/// and any model added beside it.
///
///     auto recognizer = std::make_shared<PocketsphinxRecognizer>();
///     const QString text = co_await recognizer->recognizeFile(path, QStringLiteral("en-US"), token);
///
/// One worker thread of the recognizer's own does all the work: it loads the model on the first
/// recognition and keeps it for the next ones in its language, decodes each file with FFmpeg and feeds the
/// samples to the decoder block by block, checking for cancellation between blocks. A quick first
/// pass over the file measures its cepstral mean, from which the recognition's normalisation
/// starts: so each file is recognised alike, whatever came before it. Calls are
/// served one at a time in call order (hands-free dictation can transcribe utterances back to
/// back), each resuming its caller on the main thread exactly once. A model that fails to load
/// is not used again for the rest of the recognizer's life.
///
/// Serves the languages of the installed models ("C"/"POSIX" count as English). Construct, call
/// and destroy on the main thread; needs a QCoreApplication.
class PocketsphinxRecognizer final : public SpeechRecognizer {
public:
    /// The environment variable that overrides the model folder (tests and relocated installs).
    static constexpr const char* modelFolderVariable = "QUORVEL_POCKETSPHINX_MODELDIR";

    /// The model folder: $QUORVEL_POCKETSPHINX_MODELDIR when set and not empty, else the
    /// "modeldir" pkg-config gave for pocketsphinx at build time.
    static QString defaultModelFolder();

    explicit PocketsphinxRecognizer(QString modelFolder = defaultModelFolder());
    /// Cancels the recognition in progress and the queued ones (their callers end with
    /// `Cancelled`), then stops the worker thread.
    ~PocketsphinxRecognizer() override;
    PocketsphinxRecognizer(const PocketsphinxRecognizer&) = delete;
    PocketsphinxRecognizer& operator=(const PocketsphinxRecognizer&) = delete;

    QString modelFolder() const { return m_modelFolder; }

    bool supportsLocale(const QString& localeIdentifier) const override;
    bool isAvailable() const override;
    QCoro::Task<QString> recognizeFile(QString path, QString localeIdentifier, CancelToken cancel) override;

private:
    struct Job;
    struct Decoder;

    void enqueue(std::shared_ptr<Job> job);
    void run();
    void process(Job& job);
    /// The installed model for the locale, unless it failed to load.
    std::optional<PocketsphinxModels::Model> usableModel(const QString& localeIdentifier) const;

    const QString m_modelFolder;

    mutable std::mutex m_mutex;
    /// The acoustic models that failed to load.
    QSet<QString> m_failedModels;
    std::condition_variable m_wake;
    std::deque<std::shared_ptr<Job>> m_queue;
    bool m_stopping = false;
    std::atomic<bool> m_abort{false};
    std::thread m_worker;

    // Worker thread only.
    std::unique_ptr<Decoder> m_decoder;
};

} // namespace quorvel
