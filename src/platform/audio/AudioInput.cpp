#include "platform/audio/AudioInput.h"

#include "base/ResumeOnce.h"
#include "platform/audio/PulseAudioInput.h"

#include <QCoreApplication>
#include <QThreadPool>

namespace quorvel {

AudioInputFactory defaultAudioInputFactory() {
    return [] { return std::make_unique<PulseAudioInput>(); };
}

QThreadPool& audioInputOpeners() {
    // Its end waits for the last opener, each bounded by its input's own time-outs.
    static QThreadPool pool;
    return pool;
}

QCoro::Task<AudioFormat> probeInputFormat(AudioInputFactory factory) {
    ResumeOnce<AudioFormat> found;
    audioInputOpeners().start([factory = std::move(factory), found]() mutable {
        AudioFormat format;
        try {
            if (const std::unique_ptr<AudioInput> input = factory ? factory() : nullptr)
                format = input->format();
        } catch (const AudioInputError&) {
            // No sound server just now: no input.
        }
        if (QCoreApplication* app = QCoreApplication::instance())
            QMetaObject::invokeMethod(
                app, [found, format]() mutable { found.resolve(format); }, Qt::QueuedConnection);
    });
    const AudioFormat format = co_await found;
    co_return format;
}

} // namespace quorvel
