#include "platform/speech/PocketsphinxRecognizer.h"

#include "base/ComponentLog.h"
#include "base/ResumeOnce.h"
#include "platform/audio/AudioFileReader.h"
#include "platform/speech/SpeechRecognizerError.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <pocketsphinx.h>
#include <sphinxbase/cmn.h>
#include <sphinxbase/fe.h>
#include <sphinxbase/feat.h>

#include <algorithm>
#include <array>
#include <vector>

namespace quorvel {

namespace {

/// The rate of the en-us acoustic model's input.
constexpr int modelSampleRate = 16000;

const ComponentLog& log() {
    static const ComponentLog instance("ondevice", "OnDeviceSTT: ");
    return instance;
}

} // namespace

struct PocketsphinxRecognizer::Job {
    QString path;
    PocketsphinxModels::Model model;
    std::stop_token stop;
    /// Settled on the main thread only: by the worker's posted outcome or by a cancellation,
    /// whichever comes first.
    ResumeOnce<QString> done;
};

struct PocketsphinxRecognizer::Decoder {
    /// The model folder it was loaded from.
    QString acousticModel;
    cmd_ln_t* config = nullptr;
    ps_decoder_t* decoder = nullptr;
    /// A second front end with the decoder's settings, used only to measure a file's cepstral
    /// mean before it is recognised.
    fe_t* meanFrontEnd = nullptr;
    /// The cepstral means the model starts from (its "cmninit").
    std::vector<mfcc_t> initialMeans;

    ~Decoder() {
        if (meanFrontEnd)
            fe_free(meanFrontEnd);
        if (decoder)
            ps_free(decoder);
        if (config)
            cmd_ln_free_r(config);
    }

    /// Starts the decoder's cepstral mean normalisation from `means` (the model's initial means
    /// when empty). The decoder would otherwise carry the means over from the previous file, so
    /// a file's words would depend on what was recognised before it (a silent or broken file
    /// would skew the next one), and each file would start from the model's generic means.
    void startNormalisationFrom(const std::vector<mfcc_t>& means) {
        const std::vector<mfcc_t>& start = means.empty() ? initialMeans : means;
        feat_t* features = ps_get_feat(decoder);
        if (features && features->cmn_struct && start.size() == std::size_t(features->cmn_struct->veclen))
            cmn_live_set(features->cmn_struct, start.data());
    }
};

namespace {

/// Sums the cepstra of a stream of samples to give their mean.
class CepstralMean {
public:
    explicit CepstralMean(fe_t* frontEnd)
        : m_frontEnd(frontEnd)
        , m_width(frontEnd ? fe_get_output_size(frontEnd) : 0) {
        if (!m_frontEnd || m_width <= 0)
            return;
        m_storage.resize(std::size_t(maxFrames * m_width));
        for (int i = 0; i < maxFrames; ++i)
            m_rows[std::size_t(i)] = m_storage.data() + std::size_t(i * m_width);
        m_sum.assign(std::size_t(m_width), 0.0);
        fe_start_utt(m_frontEnd);
    }

    void add(std::span<const std::int16_t> block) {
        if (m_sum.empty())
            return;
        const std::int16_t* samples = block.data();
        std::size_t remaining = block.size();
        while (remaining > 0) {
            int32 frames = maxFrames;
            if (fe_process_frames(m_frontEnd, &samples, &remaining, m_rows.data(), &frames, nullptr) < 0)
                return;
            accumulate(frames);
            if (frames == 0)
                break;
        }
    }

    /// The mean, or nothing when no frame was measured.
    std::vector<mfcc_t> finish() {
        if (m_sum.empty())
            return {};
        int32 frames = 0;
        fe_end_utt(m_frontEnd, m_rows[0], &frames);
        accumulate(frames);
        if (m_count == 0)
            return {};
        std::vector<mfcc_t> mean(m_sum.size());
        for (std::size_t i = 0; i < mean.size(); ++i)
            mean[i] = mfcc_t(m_sum[i] / double(m_count));
        return mean;
    }

private:
    static constexpr int maxFrames = 64;

    void accumulate(int32 frames) {
        for (int32 f = 0; f < frames; ++f) {
            for (int j = 0; j < m_width; ++j)
                m_sum[std::size_t(j)] += double(m_rows[std::size_t(f)][j]);
        }
        m_count += frames;
    }

    fe_t* m_frontEnd;
    int m_width;
    std::vector<mfcc_t> m_storage;
    std::array<mfcc_t*, maxFrames> m_rows{};
    std::vector<double> m_sum;
    qint64 m_count = 0;
};

} // namespace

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

std::optional<PocketsphinxModels::Model>
PocketsphinxRecognizer::usableModel(const QString& localeIdentifier) const {
    auto model = PocketsphinxModels::forLocale(m_modelFolder, localeIdentifier);
    if (!model)
        return std::nullopt;
    std::lock_guard lock(m_mutex);
    if (m_failedModels.contains(model->acousticModel))
        return std::nullopt;
    return model;
}

bool PocketsphinxRecognizer::supportsLocale(const QString& localeIdentifier) const {
    return usableModel(localeIdentifier).has_value();
}

bool PocketsphinxRecognizer::isAvailable() const {
    const std::vector<PocketsphinxModels::Model> models = PocketsphinxModels::installed(m_modelFolder);
    std::lock_guard lock(m_mutex);
    return std::any_of(models.begin(), models.end(), [this](const PocketsphinxModels::Model& model) {
        return !m_failedModels.contains(model.acousticModel);
    });
}

QCoro::Task<QString> PocketsphinxRecognizer::recognizeFile(QString path, QString localeIdentifier,
                                                           CancelToken cancel) {
    cancel.throwIfCancelled();
    if (!isAvailable())
        throw SpeechRecognizerError(SpeechRecognizerError::Code::modelUnavailable);
    if (!PocketsphinxModels::forLocale(m_modelFolder, localeIdentifier))
        throw SpeechRecognizerError(SpeechRecognizerError::Code::unsupportedLocale);
    std::optional<PocketsphinxModels::Model> model = usableModel(localeIdentifier);
    if (!model)
        throw SpeechRecognizerError(SpeechRecognizerError::Code::modelUnavailable);

    auto job = std::make_shared<Job>(Job{std::move(path), std::move(*model), cancel.stopToken(), {}});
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

    // One model is kept loaded: the next call in another language loads its own in its place.
    if (m_decoder && m_decoder->acousticModel != job.model.acousticModel)
        m_decoder.reset();
    if (!m_decoder) {
        auto decoder = std::make_unique<Decoder>();
        decoder->acousticModel = job.model.acousticModel;
        const QByteArray hmm = QFile::encodeName(job.model.acousticModel);
        const QByteArray lm = QFile::encodeName(job.model.languageModel);
        const QByteArray dict = QFile::encodeName(job.model.dictionary);
        decoder->config =
            cmd_ln_init(nullptr, ps_args(), TRUE, "-hmm", hmm.constData(), "-lm", lm.constData(), "-dict",
                        dict.constData(), "-logfn", "/dev/null", nullptr);
        if (decoder->config)
            decoder->decoder = ps_init(decoder->config);
        if (!decoder->decoder) {
            {
                std::lock_guard lock(m_mutex);
                m_failedModels.insert(job.model.acousticModel);
            }
            log().error(
                QStringLiteral("The %1 model under %2 does not load").arg(job.model.tag, m_modelFolder));
            return fail(SpeechRecognizerError::Code::modelUnavailable);
        }
        if (feat_t* features = ps_get_feat(decoder->decoder); features && features->cmn_struct) {
            const cmn_t* normalisation = features->cmn_struct;
            decoder->initialMeans.assign(normalisation->cmn_mean,
                                         normalisation->cmn_mean + normalisation->veclen);
        }
        decoder->meanFrontEnd = fe_init_auto_r(decoder->config);
        m_decoder = std::move(decoder);
    }

    // First pass: the file's own cepstral mean, so that recognition starts normalised to this
    // recording (its microphone and room) rather than to the model's generic start.
    QString readError;
    CepstralMean mean(m_decoder->meanFrontEnd);
    const AudioFileReader::Outcome measured = AudioFileReader::readMonoBlocks(
        job.path, modelSampleRate, stopRequested,
        [&](std::span<const std::int16_t> block) { mean.add(block); }, &readError);
    if (measured == AudioFileReader::Outcome::stopped)
        return settle({}, std::make_exception_ptr(Cancelled()));
    if (measured == AudioFileReader::Outcome::failed)
        return fail(SpeechRecognizerError::Code::unreadableAudio, readError);
    m_decoder->startNormalisationFrom(mean.finish());

    ps_decoder_t* decoder = m_decoder->decoder;
    if (ps_start_utt(decoder) < 0) {
        log().error(QStringLiteral("The decoder cannot start an utterance"));
        return fail(SpeechRecognizerError::Code::modelUnavailable);
    }
    bool rejected = false;
    const AudioFileReader::Outcome outcome = AudioFileReader::readMonoBlocks(
        job.path, modelSampleRate, stopRequested,
        [&](std::span<const std::int16_t> block) {
            if (!rejected && ps_process_raw(decoder, block.data(), block.size(), FALSE, FALSE) < 0)
                rejected = true;
        },
        &readError);
    // Ending the utterance in every case leaves the decoder ready for the next call.
    ps_end_utt(decoder);

    switch (outcome) {
    case AudioFileReader::Outcome::stopped:
        return settle({}, std::make_exception_ptr(Cancelled()));
    case AudioFileReader::Outcome::failed:
        return fail(SpeechRecognizerError::Code::unreadableAudio, readError);
    case AudioFileReader::Outcome::finished:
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
