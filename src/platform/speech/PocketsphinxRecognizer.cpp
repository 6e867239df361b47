#include "platform/speech/PocketsphinxRecognizer.h"

#include "base/ComponentLog.h"
#include "base/ResumeOnce.h"
#include "platform/speech/FFmpegPcmReader.h"
#include "platform/speech/SpeechRecognizerError.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <pocketsphinx.h>
#include <sphinxbase/cmn.h>
#include <sphinxbase/feat.h>

#include <vector>

namespace quorvel {

namespace {

const ComponentLog& log() {
    static const ComponentLog instance("ondevice", "OnDeviceSTT: ");
    return instance;
}

QString acousticModelPath(const QString& folder) {
    return folder + QStringLiteral("/en-us/en-us");
}
QString languageModelPath(const QString& folder) {
    return folder + QStringLiteral("/en-us/en-us.lm.bin");
}
QString dictionaryPath(const QString& folder) {
    return folder + QStringLiteral("/en-us/cmudict-en-us.dict");
}

} // namespace

struct PocketsphinxRecognizer::Job {
    QString path;
    std::stop_token stop;
    /// Settled on the main thread only: by the worker's posted outcome or by a cancellation,
    /// whichever comes first.
    ResumeOnce<QString> done;
};

struct PocketsphinxRecognizer::Decoder {
    cmd_ln_t* config = nullptr;
    ps_decoder_t* decoder = nullptr;
    /// The cepstral means the model starts from. The decoder keeps adapting them from utterance
    /// to utterance; each file starts again from these, so its text does not depend on what
    /// was recognised before (a silent or failed file would otherwise skew the next one).
    std::vector<mfcc_t> initialMeans;

    void resetNormalisation() {
        feat_t* features = ps_get_feat(decoder);
        if (features && features->cmn_struct && !initialMeans.empty())
            cmn_live_set(features->cmn_struct, initialMeans.data());
    }

    ~Decoder() {
        if (decoder)
            ps_free(decoder);
        if (config)
            cmd_ln_free_r(config);
    }
};

QString PocketsphinxRecognizer::defaultModelFolder() {
    const QString overridden = qEnvironmentVariable(modelFolderVariable);
    if (!overridden.isEmpty())
        return overridden;
    return QStringLiteral(QUORVEL_POCKETSPHINX_MODELDIR);
}

PocketsphinxRecognizer::PocketsphinxRecognizer(QString modelFolder)
    : m_modelFolder(std::move(modelFolder)) {}

PocketsphinxRecognizer::~PocketsphinxRecognizer() {
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_abort = true;
    m_wake.notify_all();
    if (m_worker.joinable())
        m_worker.join();
}

bool PocketsphinxRecognizer::supportsLocale(const QString& localeIdentifier) const {
    if (localeIdentifier == QLatin1String("C") || localeIdentifier == QLatin1String("POSIX"))
        return true;
    const QString language = localeIdentifier.section(QRegularExpression(QStringLiteral("[-_]")), 0, 0);
    return language.compare(QLatin1String("en"), Qt::CaseInsensitive) == 0;
}

bool PocketsphinxRecognizer::modelFilesExist() const {
    // pocketsphinx ends the whole process on some missing model files instead of failing the
    // load, so a partial install is caught here, before it is ever loaded.
    const QDir acoustic(acousticModelPath(m_modelFolder));
    for (const char* name :
         {"mdef", "means", "variances", "transition_matrices", "noisedict", "feat.params"}) {
        if (!QFileInfo(acoustic.filePath(QString::fromLatin1(name))).isFile())
            return false;
    }
    return QFileInfo(languageModelPath(m_modelFolder)).isFile() &&
           QFileInfo(dictionaryPath(m_modelFolder)).isFile();
}

bool PocketsphinxRecognizer::isAvailable() const {
    return !m_loadFailed.load() && modelFilesExist();
}

QCoro::Task<QString> PocketsphinxRecognizer::recognizeFile(QString path, QString localeIdentifier,
                                                           CancelToken cancel) {
    cancel.throwIfCancelled();
    if (!supportsLocale(localeIdentifier))
        throw SpeechRecognizerError(SpeechRecognizerError::Code::unsupportedLocale);
    if (!isAvailable())
        throw SpeechRecognizerError(SpeechRecognizerError::Code::modelUnavailable);

    auto job = std::make_shared<Job>(Job{std::move(path), cancel.stopToken(), {}});
    ResumeOnce<QString> done = job->done;
    // The caller is released at once on cancellation; the worker notices the same token between
    // blocks and moves on to the next call, and its late outcome finds `done` already settled.
    auto registration =
        cancel.onCancel([done]() mutable { done.fail(std::make_exception_ptr(Cancelled())); });
    enqueue(std::move(job));
    QString text = co_await done;
    co_return text;
}

void PocketsphinxRecognizer::enqueue(std::shared_ptr<Job> job) {
    {
        std::lock_guard lock(m_mutex);
        m_queue.push_back(std::move(job));
    }
    if (!m_worker.joinable())
        m_worker = std::thread([this] { run(); });
    m_wake.notify_one();
}

void PocketsphinxRecognizer::run() {
    while (true) {
        std::shared_ptr<Job> job;
        {
            std::unique_lock lock(m_mutex);
            m_wake.wait(lock, [this] { return m_stopping || !m_queue.empty(); });
            if (m_queue.empty())
                return;
            job = std::move(m_queue.front());
            m_queue.pop_front();
        }
        process(*job);
    }
}

void PocketsphinxRecognizer::process(Job& job) {
    const auto settle = [&job](QString text, std::exception_ptr error) {
        auto* application = QCoreApplication::instance();
        if (!application) {
            log().error(QStringLiteral("No application to hand the result to"));
            return;
        }
        QMetaObject::invokeMethod(
            application,
            [done = job.done, text = std::move(text), error]() mutable {
                if (error)
                    done.fail(error);
                else
                    done.resolve(std::move(text));
            },
            Qt::QueuedConnection);
    };
    const auto fail = [&](SpeechRecognizerError::Code code, QString detail = {}) {
        settle({}, std::make_exception_ptr(SpeechRecognizerError(code, std::move(detail))));
    };
    const auto stopRequested = [&job, this] { return m_abort.load() || job.stop.stop_requested(); };

    if (stopRequested())
        return settle({}, std::make_exception_ptr(Cancelled()));

    if (!m_decoder) {
        auto decoder = std::make_unique<Decoder>();
        const QByteArray hmm = QFile::encodeName(acousticModelPath(m_modelFolder));
        const QByteArray lm = QFile::encodeName(languageModelPath(m_modelFolder));
        const QByteArray dict = QFile::encodeName(dictionaryPath(m_modelFolder));
        decoder->config =
            cmd_ln_init(nullptr, ps_args(), TRUE, "-hmm", hmm.constData(), "-lm", lm.constData(), "-dict",
                        dict.constData(), "-logfn", "/dev/null", nullptr);
        if (decoder->config)
            decoder->decoder = ps_init(decoder->config);
        if (!decoder->decoder) {
            m_loadFailed = true;
            log().error(QStringLiteral("The en-us model under %1 does not load").arg(m_modelFolder));
            return fail(SpeechRecognizerError::Code::modelUnavailable);
        }
        if (feat_t* features = ps_get_feat(decoder->decoder); features && features->cmn_struct) {
            const cmn_t* normalisation = features->cmn_struct;
            decoder->initialMeans.assign(normalisation->cmn_mean,
                                         normalisation->cmn_mean + normalisation->veclen);
        }
        m_decoder = std::move(decoder);
    }

    ps_decoder_t* decoder = m_decoder->decoder;
    m_decoder->resetNormalisation();
    if (ps_start_utt(decoder) < 0) {
        log().error(QStringLiteral("The decoder cannot start an utterance"));
        return fail(SpeechRecognizerError::Code::modelUnavailable);
    }
    bool rejected = false;
    QString readError;
    const FFmpegPcmReader::Outcome outcome = FFmpegPcmReader::read(
        job.path, stopRequested,
        [&](std::span<const std::int16_t> block) {
            if (!rejected && ps_process_raw(decoder, block.data(), block.size(), FALSE, FALSE) < 0)
                rejected = true;
        },
        &readError);
    // Ending the utterance in every case leaves the decoder ready for the next call.
    ps_end_utt(decoder);

    switch (outcome) {
    case FFmpegPcmReader::Outcome::stopped:
        return settle({}, std::make_exception_ptr(Cancelled()));
    case FFmpegPcmReader::Outcome::failed:
        return fail(SpeechRecognizerError::Code::unreadableAudio, readError);
    case FFmpegPcmReader::Outcome::finished:
        break;
    }
    if (rejected)
        return fail(SpeechRecognizerError::Code::unreadableAudio,
                    QStringLiteral("the decoder rejected the audio"));
    const char* hypothesis = ps_get_hyp(decoder, nullptr);
    const QString text = hypothesis ? QString::fromUtf8(hypothesis).simplified() : QString();
    if (text.isEmpty())
        return fail(SpeechRecognizerError::Code::noSpeech);
    settle(text, nullptr);
}

} // namespace quorvel
